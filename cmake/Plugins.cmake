# korvel_add_plugin(MODULE SOURCES...): a native plugin built against include/
# alone (no engine header) as Korvel_<module>.so in the plugin folder beside
# korvel. It links nothing: the engine's exported functions and Lua resolve
# from the running executable.
function(korvel_add_plugin module)
  string(REPLACE "." "_" symbol ${module})
  set(target Korvel_${symbol})
  add_library(${target} MODULE ${ARGN})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/include ${LUA_INCLUDE_DIRS})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  set_target_properties(${target} PROPERTIES PREFIX "" C_STANDARD 99
    LIBRARY_OUTPUT_DIRECTORY ${KORVEL_PLUGIN_OUTPUT_DIR})
  add_dependencies(korvel ${target})
endfunction()
