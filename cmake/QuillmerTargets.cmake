# Compile options shared by every target of ours, and the helpers that declare them.

add_library(quillmer_options INTERFACE)
target_compile_options(quillmer_options INTERFACE -Wall -Wextra -Wpedantic)
if(QUILLMER_WERROR)
  target_compile_options(quillmer_options INTERFACE -Werror)
endif()
target_compile_definitions(quillmer_options INTERFACE QT_USE_QSTRINGBUILDER)
if(QUILLMER_SANITIZE)
  target_compile_options(quillmer_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quillmer_options INTERFACE -fsanitize=address,undefined)
endif()

# quillmer_add_library(<name> SOURCES ... [DEPS ... [PRIVATE ...]]): a static library of one
# folder of src/. Its headers are included as "<folder>/<file>.h" from src/. DEPS are PUBLIC: the
# libraries whose headers the folder's own headers include. What only its sources use follows
# PRIVATE.
function(quillmer_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC quillmer_options ${ARG_DEPS})
endfunction()

# quillmer_add_test(<name> [SERIAL] SOURCES ... [DEPS ...]): one GoogleTest executable; every
# test case in it becomes a CTest test, discovered when ctest runs. SERIAL runs its cases with no
# other test beside them (for tests that measure the process's memory and timing).
function(quillmer_add_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE quillmer_testsupport ${ARG_DEPS})
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" RUN_SERIAL ${serial})
endfunction()
