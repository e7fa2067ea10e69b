# Every dependency comes from Debian packages. Header-only libraries live in /usr/include, which a
# cross compiler must not search as a whole (glibc headers); a shim folder exposes just them.
find_package(Threads REQUIRED)

set(RUVELO_HEADER_SHIM ${CMAKE_BINARY_DIR}/header-shim)
if(CMAKE_CROSSCOMPILING)
  file(MAKE_DIRECTORY ${RUVELO_HEADER_SHIM})
  foreach(_entry nlohmann asio asio.hpp stb)
    if(EXISTS /usr/include/${_entry} AND NOT EXISTS ${RUVELO_HEADER_SHIM}/${_entry})
      file(CREATE_LINK /usr/include/${_entry} ${RUVELO_HEADER_SHIM}/${_entry} SYMBOLIC)
    endif()
  endforeach()
endif()

add_library(ruvelo_thirdparty_headers INTERFACE)
add_library(ruvelo::thirdparty_headers ALIAS ruvelo_thirdparty_headers)
if(CMAKE_CROSSCOMPILING)
  target_include_directories(ruvelo_thirdparty_headers SYSTEM INTERFACE ${RUVELO_HEADER_SHIM})
endif()
target_compile_definitions(ruvelo_thirdparty_headers INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)

if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
if(NOT WIN32)
  find_package(CURL REQUIRED)
  find_package(Cups REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CANBERRA REQUIRED IMPORTED_TARGET libcanberra)
  find_package(httplib QUIET)
endif()

# The soname of a shared library file (what the dynamic loader looks for), for the libraries that
# are opened at run time instead of linked. Sets OUT to "" when the file has none.
function(ruvelo_soname OUT library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE _dump ERROR_QUIET)
  string(REGEX MATCH "SONAME +([^ \n]+)" _match "${_dump}")
  set(${OUT} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
