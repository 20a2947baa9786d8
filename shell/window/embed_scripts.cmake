# Writes the page scripts into a C++ source as raw string literals, so they are
# compiled into the executable. Run as: cmake -DOUTPUT=<cpp> -DSCRIPTS=<a.js;b.js> -P
set(body "// Generated from shell/window/scripts; do not edit.\n#include <string_view>\n\nnamespace velmora::window::scripts {\n")
# The list arrives joined by "|" so that it survives the command line.
string(REPLACE "|" ";" SCRIPTS "${SCRIPTS}")
foreach(script IN LISTS SCRIPTS)
  get_filename_component(name "${script}" NAME_WE)
  file(READ "${script}" text)
  string(FIND "${text}" ")velmora_js\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${script} contains the raw-string delimiter")
  endif()
  string(APPEND body "extern const std::string_view ${name};\nconst std::string_view ${name} = R\"velmora_js(${text})velmora_js\";\n")
endforeach()
string(APPEND body "}  // namespace velmora::window::scripts\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
