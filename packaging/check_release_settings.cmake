cmake_minimum_required(VERSION 3.25)
# The release build's refusals, case by case, through the same script the
# configuration runs. Run by ctest with -DWORK_DIR.
set(key "RWQBAgMEBQYHCCAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAg")
# name | apiOrigin | extra JSON members | expected: "ok" or a text the refusal holds
set(cases
  "development service|http://127.0.0.1:8787||loopback origin"
  "localhost with a port|http://localhost:7004||loopback origin"
  "IPv6 loopback|https://[::1]:8443||loopback origin"
  "loopback behind user info|https://user@127.0.0.2/api||loopback origin"
  "generated update key|https://mail.example.com|, \"testSigningKey\": true|update signing key"
  "real service and key|https://mail.example.com||ok"
  "a host that merely starts with 127|https://127x.example.com||ok")

file(MAKE_DIRECTORY "${WORK_DIR}")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 origin)
  list(GET fields 2 extra)
  list(GET fields 3 expected)
  set(settings "${WORK_DIR}/settings.json")
  file(WRITE "${settings}" "{\"apiOrigin\": \"${origin}\", \"updatePublicKey\": \"${key}\"${extra}}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSETTINGS=${settings} -P ${CMAKE_CURRENT_LIST_DIR}/release_settings.cmake
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REGEX REPLACE "[ \n]+" " " flat "${out}")  # the message comes wrapped
  if(expected STREQUAL "ok")
    if(NOT status EQUAL 0)
      string(APPEND failures "${name}: refused, should pass:\n${out}\n")
    endif()
  elseif(status EQUAL 0 OR NOT flat MATCHES "${expected}")
    string(APPEND failures "${name}: should be refused with \"${expected}\", got (${status}):\n${out}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
