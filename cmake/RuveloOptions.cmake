# Compiler discipline shared by every target of ours: one INTERFACE target carries warnings and
# sanitizers, so third-party code (googletest, stb) is never compiled with our -Werror.
add_library(ruvelo_warnings INTERFACE)
add_library(ruvelo::warnings ALIAS ruvelo_warnings)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(ruvelo_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wformat -Wimplicit-fallthrough)
  if(RUVELO_WERROR)
    target_compile_options(ruvelo_warnings INTERFACE -Werror)
  endif()
endif()

if(RUVELO_SANITIZE)
  string(REPLACE ";" "," _ruvelo_san "${RUVELO_SANITIZE}")
  add_compile_options(-fsanitize=${_ruvelo_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_ruvelo_san})
endif()

if(RUVELO_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "RUVELO_FUZZ needs clang (libFuzzer)")
endif()
if(RUVELO_FUZZ)
  # fuzz/CMakeLists.txt puts coverage hooks in every library a fuzzer links; tests and programs
  # linking those libraries need the runtime that answers the hooks (a no-op outside a fuzzer).
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

if(WIN32)
  # Store PCs get one self-contained .exe: no mingw runtime DLLs to ship beside it.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 UNICODE _UNICODE)
endif()
