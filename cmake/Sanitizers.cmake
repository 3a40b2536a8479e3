# -DKELO_SANITIZE=address  (AddressSanitizer + UndefinedBehaviorSanitizer)
# -DKELO_SANITIZE=thread   (ThreadSanitizer)
set(KELO_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
option(KELO_FUZZ "Build the libFuzzer programs (clang)" OFF)

if(KELO_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(KELO_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT KELO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KELO_SANITIZE must be empty, 'address' or 'thread'")
endif()

# libFuzzer builds instrument everything for coverage (see cmake/Fuzzing.cmake).
if(KELO_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
