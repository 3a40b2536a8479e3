# Build-time resources. Generated files never enter git: the generators run in the build.
# Large data is embedded with assembler .incbin: seconds instead of minutes of compiling.

find_program(KELO_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

set(KELO_ROBOTO_MEDIUM "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf"
    CACHE FILEPATH "Roboto Medium typeface (Debian's fonts-roboto-unhinted)")
set(KELO_SOFA_FILE "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa"
    CACHE FILEPATH "Head-related data set (Debian's libmysofa1)")

# kelo_embed_directory(<target> NAMESPACE <ns> DIRECTORY <dir> PATTERN <glob> DEPENDS <files>)
# Embeds every file of <dir> matching <glob> into <target> as the resource namespace <ns>,
# with a generated header <ns>.h: `ns::<file_name_ext>` (const char*) and `ns::<file_name_ext>Size`.
function(kelo_embed_directory target)
    cmake_parse_arguments(ARG "" "NAMESPACE;DIRECTORY;PATTERN" "DEPENDS" ${ARGN})
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
    set(header ${out_dir}/${ARG_NAMESPACE}.h)
    set(assembly ${out_dir}/${ARG_NAMESPACE}.S)
    set(script ${PROJECT_SOURCE_DIR}/tools/embed/embed_resources.py)
    add_custom_command(
        OUTPUT ${header} ${assembly}
        COMMAND ${KELO_PYTHON} ${script}
                --namespace ${ARG_NAMESPACE} --directory ${ARG_DIRECTORY} --pattern ${ARG_PATTERN}
                --header ${header} --assembly ${assembly}
        DEPENDS ${ARG_DEPENDS} ${script}
        COMMENT "Embedding ${ARG_NAMESPACE}"
        VERBATIM)
    target_sources(${target} PRIVATE ${assembly} ${header})
    target_include_directories(${target} PUBLIC ${out_dir})
endfunction()
