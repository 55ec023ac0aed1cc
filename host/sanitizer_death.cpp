// The sanitizer's death callback: the crash restore and the caught standard error, both
// async-signal-safe, as the sanitizer may die anywhere. GCC links each sanitizer's runtime as
// a library of its own with its own death callback (UBSan's report does not end in ASan's), so
// the callback is given to every loaded runtime that takes one.
#include "host/sanitizer_death.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define KELVORAN_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELVORAN_SANITIZED 1
#endif

#ifdef KELVORAN_SANITIZED
#include <dlfcn.h>
#include <link.h>
#include <sanitizer/common_interface_defs.h>

#include <set>
#include <string>
#include <vector>
#endif

#include "host/signal_pipe.h"
#include "host/standard_error_aside.h"

namespace kelvoran {

void RestoreOnSanitizerDeath() noexcept {
#ifdef KELVORAN_SANITIZED
  using Callback = void (*)();
  using SetCallback = void (*)(Callback);
  const Callback last_words = [] {
    SignalPipe::RestoreForCrash();
    StandardErrorAside::WriteOutNow();
  };
  __sanitizer_set_death_callback(last_words);
  std::vector<std::string> libraries;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* names) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
          static_cast<std::vector<std::string>*>(names)->push_back(info->dlpi_name);
        return 0;
      },
      &libraries);
  std::set<void*> done = {reinterpret_cast<void*>(&__sanitizer_set_death_callback)};
  for (const std::string& name : libraries) {
    void* library = dlopen(name.c_str(), RTLD_NOLOAD | RTLD_LAZY);
    if (library == nullptr) continue;
    if (void* set = dlsym(library, "__sanitizer_set_death_callback"); set != nullptr && done.insert(set).second)
      reinterpret_cast<SetCallback>(set)(last_words);
    dlclose(library);
  }
#endif
}

}  // namespace kelvoran
