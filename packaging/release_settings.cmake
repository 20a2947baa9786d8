# What a build that is to be shipped must not carry: the development service's
# loopback origin, or the update key generated for the build (whose secret half
# lies in the build folder). Included by the configuration when VELMORA_RELEASE
# is on; `cmake -DSETTINGS=<resolved settings> -P release_settings.cmake` runs
# the same check alone.
function(velmora_check_release_settings settings_file)
  file(READ "${settings_file}" json)
  string(JSON origin GET "${json}" apiOrigin)
  string(REGEX REPLACE "^[a-zA-Z][a-zA-Z0-9+.-]*://" "" authority "${origin}")
  string(REGEX REPLACE "[/?#].*$" "" authority "${authority}")
  string(REGEX REPLACE "^.*@" "" authority "${authority}")
  string(REGEX MATCH "^(\\[[^]]*\\]|[^:]+)" host "${authority}")
  string(TOLOWER "${host}" host)
  if(host STREQUAL "localhost" OR host MATCHES "\\.localhost$" OR host MATCHES "^127\\." OR host STREQUAL "[::1]"
     OR host STREQUAL "0.0.0.0" OR host STREQUAL "")
    message(FATAL_ERROR
      "A release build needs the mail service's real API origin, not the loopback origin \"${origin}\" "
      "of the development service: set \"apiOrigin\" in your build settings (VELMORA_BUILD_SETTINGS) and run "
      "node scripts/prepare-build-settings.mjs again.")
  endif()
  string(JSON generated ERROR_VARIABLE no_marker GET "${json}" testSigningKey)
  if(NOT no_marker AND generated)
    message(FATAL_ERROR
      "A release build needs the maker's update signing key, not the key generated for this build: "
      "set \"updatePublicKey\" in your build settings (VELMORA_BUILD_SETTINGS) and run "
      "node scripts/prepare-build-settings.mjs again.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND SETTINGS)
  cmake_minimum_required(VERSION 3.25)
  velmora_check_release_settings("${SETTINGS}")
endif()
