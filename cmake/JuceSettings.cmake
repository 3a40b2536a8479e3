# Debian's JUCE package: the version must be named exactly.
find_package(JUCE 7.0.5 EXACT CONFIG REQUIRED)

# Module headers come from outside the tree: treat them as system headers so that
# our strict warnings apply to our own code only.
get_target_property(_juce_core_includes juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
list(GET _juce_core_includes 0 KELO_JUCE_MODULES_DIR)
add_library(kelo_juce_system_headers INTERFACE)
target_compile_options(kelo_juce_system_headers INTERFACE
    "SHELL:-isystem ${KELO_JUCE_MODULES_DIR}"
    "SHELL:-isystem ${KELO_JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")

# The framework modules the system uses, each compiled once into the shared code library.
set(KELO_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
    juce_audio_basics juce_audio_formats juce_audio_processors juce_dsp)

# Framework switches. PUBLIC on the shared code, so every consumer compiles the
# headers exactly as the library was compiled.
set(KELO_JUCE_DEFINITIONS
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
foreach(_module IN LISTS KELO_JUCE_MODULES)
    list(APPEND KELO_JUCE_DEFINITIONS JUCE_MODULE_AVAILABLE_${_module}=1)
endforeach()
list(APPEND KELO_JUCE_DEFINITIONS JUCE_MODULE_AVAILABLE_juce_audio_plugin_client=1)

# FFT: the framework's convolution engines take FFTW when it is linked in (Debian's
# libfftw3-dev, single precision) and their own, several times slower FFT otherwise. FFTW is
# linked statically and its symbols are kept inside the binaries, so the bundle needs no FFTW
# on the user's system and never binds to another copy that a host may have loaded.
# (The framework's shared variant would dlopen "libfftw3f.so", which Debian ships only in the
# -dev package, and silently fall back to the slow FFT without it.)
# The framework's FFTW instance allocates on every real transform; our own engine
# (source/engine/RealtimeFft.*) takes its place. libfftw3f_threads provides the planner lock
# it switches on, since the framework builds FFT objects on several threads at once.
option(KELO_USE_FFTW "Use FFTW (statically linked) for the framework's FFT" ON)
if(KELO_USE_FFTW)
    find_library(KELO_FFTW3F_STATIC_LIBRARY NAMES libfftw3f.a)
    find_library(KELO_FFTW3F_THREADS_STATIC_LIBRARY NAMES libfftw3f_threads.a)
    find_package(Threads REQUIRED)
    if(KELO_FFTW3F_STATIC_LIBRARY AND KELO_FFTW3F_THREADS_STATIC_LIBRARY)
        list(APPEND KELO_JUCE_DEFINITIONS JUCE_DSP_USE_STATIC_FFTW=1)
        # Every consumer of the shared code links it through this interface target.
        target_link_libraries(kelo_juce_system_headers INTERFACE
            ${KELO_FFTW3F_THREADS_STATIC_LIBRARY} ${KELO_FFTW3F_STATIC_LIBRARY} Threads::Threads
            "-Wl,--exclude-libs,libfftw3f.a:libfftw3f_threads.a")
    else()
        message(WARNING "KELO_USE_FFTW: libfftw3f.a or libfftw3f_threads.a not found (libfftw3-dev); "
                        "the framework's own FFT is used")
    endif()
endif()
