# Strict warnings for our own sources only: JUCE's own files warn under GCC 12, so the
# flags go on our files (KELO_WARNING_FLAGS) or on our own targets (kelo_warnings).
option(KELO_WERROR "Treat warnings in our own code as errors" ON)

set(KELO_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wunused -Wformat=2)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports the framework's listener-list iterator as a dangling pointer (a false positive).
    list(APPEND KELO_WARNING_FLAGS -Wno-dangling-pointer)
endif()
if(KELO_WERROR)
    list(APPEND KELO_WARNING_FLAGS -Werror)
endif()

add_library(kelo_warnings INTERFACE)
target_compile_options(kelo_warnings INTERFACE ${KELO_WARNING_FLAGS})
