# The twin driver's output held against the x87 build's (KELVORAN_X87_TWIN_DRIVER, where the
# tree names one): typed numbers, date conversions and whole calculator screens, as many of
# each as the tree can afford, compared byte for byte by compare_twins.sh.
function(kelvoran_twin_tests driver numbers dates screens timeout)
  if(NOT KELVORAN_X87_TWIN_DRIVER)
    return()
  endif()
  foreach(run "numbers 1 ${numbers}" "dates 2 ${dates}" "screens 3 ${screens}")
    string(REPLACE " " ";" args "${run}")
    list(GET args 0 mode)
    add_test(NAME twin_${mode}_against_x87
      COMMAND ${PROJECT_SOURCE_DIR}/tests/app/compare_twins.sh "${run}"
        ${KELVORAN_X87_TWIN_DRIVER} -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${driver}>)
    set_tests_properties(twin_${mode}_against_x87 PROPERTIES TIMEOUT ${timeout})
  endforeach()
endfunction()
