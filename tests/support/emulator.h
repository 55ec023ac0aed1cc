// A terminal emulator for tests: libvterm fed with bytes, read back cell by cell.
#pragma once

#include <vterm.h>

#include <string_view>

namespace kelvoran::support {

// Feeds a program's output bytes to libvterm and reads back the screen they produce. Feed and
// Resize change the terminal held in vt_, and At and CursorPosition query it afresh on each call.
// Cursor visibility instead arrives through a callback and is kept in a member.
class Emulator {
 public:
  struct Cell {
    char32_t glyph;
    VTermColor fg, bg;
    bool blink, bold, reverse;
  };

  Emulator(int rows, int cols) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &Emulator::SetTermProp;
    // libvterm keeps both pointers, so the callback table is a member and the object must stay at
    // one address.
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }
  void Resize(int rows, int cols) { vterm_set_size(vt_, rows, cols); }

  // 1-based, as the program counts.
  Cell At(int row, int col) const {
    VTermScreenCell c{};
    // libvterm counts from 0: At(1, 1) reads position {0, 0}.
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    // An empty cell holds 0 and reads as a space; combining characters after the first code point
    // are dropped.
    return Cell{c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]), c.fg, c.bg,
                c.attrs.blink != 0, c.attrs.bold != 0, c.attrs.reverse != 0};
  }
  std::pair<int, int> CursorPosition() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
  }
  bool CursorVisible() const { return cursor_visible_; }

 private:
  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursor_visible_ = val->boolean;
    return 1;
  }

  VTerm* vt_;
  // Belongs to vt_ and is freed with it.
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
};

}  // namespace kelvoran::support
