# The tests of the layers that know no host, the same list in the terminal's tree and the
# browser's: each tree hands over the function that builds and registers one test executable in
# its own way (name, NUMBERS where the outcome depends on the extended type, PURE where it needs
# nothing of the machine, SOURCES under tests/, LIBS). kelvoran_terminal_tables gives the flow test the terminal host's UTF-8 encoder, a
# header alone.
function(kelvoran_portable_tests add)
  cmake_language(CALL ${add} runtime_tests NUMBERS PURE
    SOURCES runtime/arith_test.cpp runtime/number_text_test.cpp runtime/number_reading_test.cpp
    LIBS kelvoran_runtime)
  cmake_language(CALL ${add} console_tests NUMBERS PURE
    SOURCES console/screen_test.cpp console/keyboard_test.cpp console/clock_text_test.cpp
    LIBS kelvoran_console)
  cmake_language(CALL ${add} sound_tests PURE
    SOURCES sound/sound_test.cpp
    LIBS kelvoran_sound)
  cmake_language(CALL ${add} calendar_tests NUMBERS PURE
    SOURCES calendar/date_test.cpp calendar/weekday_names_test.cpp
    LIBS kelvoran_calendar)
  cmake_language(CALL ${add} app_tests NUMBERS
    SOURCES app/flow_test.cpp
    LIBS kelvoran_app kelvoran_terminal_tables)
endfunction()
