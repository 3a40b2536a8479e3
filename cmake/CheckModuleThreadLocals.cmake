# cmake -DREADELF=<readelf> -DMODULE=<shared object> -P CheckModuleThreadLocals.cmake
#
# Fails when the module has thread-local storage of its own that the dynamic loader would
# allocate lazily: a module loaded with dlopen gets such storage from malloc on each thread's
# first access, which on an audio thread is an allocation in the middle of processing.
# Such storage shows as an R_X86_64_DTPMOD64 relocation that names no symbol (the module's
# own static thread-locals) or names a TLS symbol that the module itself defines. Storage in
# the initial-exec model (R_X86_64_TPOFF64) is placed when the module is loaded and passes;
# relocations against other libraries' thread-locals (the C++ runtime's) are theirs.
cmake_minimum_required(VERSION 3.22)

if(NOT READELF OR NOT MODULE)
    message(FATAL_ERROR "usage: cmake -DREADELF=<readelf> -DMODULE=<shared object> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(NOT EXISTS "${MODULE}")
    message(FATAL_ERROR "no module at ${MODULE}")
endif()

function(read_elf output)
    execute_process(COMMAND "${READELF}" -W ${ARGN} "${MODULE}"
        OUTPUT_VARIABLE text RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${READELF} ${ARGN} failed: ${errors}")
    endif()
    string(REPLACE "\n" ";" lines "${text}")
    set(${output} "${lines}" PARENT_SCOPE)
endfunction()

# TLS symbols the module defines (not UND) in its dynamic symbol table.
read_elf(symbol_lines --dyn-syms)
set(own_tls_symbols "")
foreach(line IN LISTS symbol_lines)
    if(line MATCHES "^ *[0-9]+: +[0-9a-f]+ +[0-9]+ +TLS +[A-Z]+ +[A-Z]+ +([0-9]+) +([^ ]+)")
        list(APPEND own_tls_symbols "${CMAKE_MATCH_2}")
    endif()
endforeach()

read_elf(relocation_lines -r)
set(lazy "")
foreach(line IN LISTS relocation_lines)
    if(line MATCHES "R_X86_64_DTPMOD64[ \t]+[0-9a-f]+[ \t]*$")
        list(APPEND lazy "(a thread-local of the module's own, no symbol)")
    elseif(line MATCHES "R_X86_64_DTPMOD64[ \t]+[0-9a-f]+[ \t]+([^ \t]+)")
        set(symbol "${CMAKE_MATCH_1}")
        if(symbol IN_LIST own_tls_symbols)
            list(APPEND lazy "${symbol}")
        endif()
    endif()
endforeach()

if(lazy)
    list(LENGTH lazy count)
    list(JOIN lazy "\n  " names)
    message(FATAL_ERROR "${count} lazily allocated thread-local(s) in ${MODULE}:\n  ${names}\n"
        "Compile the module's code with -ftls-model=initial-exec.")
endif()
message(STATUS "no lazily allocated thread-locals of its own in ${MODULE}")
