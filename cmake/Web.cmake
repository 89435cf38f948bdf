# The libraries the page links, under the names the desktop build gives their packages, so the
# engine, binding and program link the same way in both builds. AURELUNE_WEB_DEPS is the prefix
# scripts/web-deps.sh fills.
set(AURELUNE_WEB_DEPS "" CACHE PATH "Prefix of the libraries built for the browser")
if(NOT EXISTS "${AURELUNE_WEB_DEPS}/lib/liblua5.3-c++.a")
  message(FATAL_ERROR "No browser libraries in '${AURELUNE_WEB_DEPS}': run scripts/web-deps.sh first")
endif()
set(web_include ${AURELUNE_WEB_DEPS}/include)

# Lua raises errors as C++ exceptions (it is built as C++), so every part catches them alike.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

function(web_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "INCLUDE;LINK")
  add_library(${name} INTERFACE IMPORTED)
  target_include_directories(${name} INTERFACE ${arg_INCLUDE})
  target_link_libraries(${name} INTERFACE ${arg_LINK})
endfunction()

set(lib ${AURELUNE_WEB_DEPS}/lib)
web_library(glm::glm INCLUDE ${web_include})
web_library(PkgConfig::STB INCLUDE ${web_include} ${web_include}/stb LINK ${lib}/libstb.a)
web_library(PkgConfig::LUA INCLUDE ${web_include}/lua5.3 LINK ${lib}/liblua5.3-c++.a)
web_library(PkgConfig::FREETYPE INCLUDE ${web_include}/freetype2 LINK ${lib}/libfreetype.a)
web_library(PkgConfig::VORBISFILE INCLUDE ${web_include} LINK ${lib}/libvorbis.a ${lib}/libogg.a)
