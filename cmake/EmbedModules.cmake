# Built-in Lua modules are compiled into the binary: the engine's own sources
# under libqel/Modules (a file "a.b.lua" becomes module "a.b") and the pure-Lua
# halves of the Debian packages the engine preloads (LuaSocket, LPeg's re, dkjson).
set(KORVEL_SYSTEM_LUA_DIR /usr/share/lua/5.1)
set(KORVEL_SYSTEM_LUA_MODULES
  socket=socket.lua socket.http=socket/http.lua socket.url=socket/url.lua
  socket.ftp=socket/ftp.lua socket.smtp=socket/smtp.lua socket.tp=socket/tp.lua
  socket.headers=socket/headers.lua socket.mbox=socket/mbox.lua
  mime=mime.lua ltn12=ltn12.lua re=re.lua dkjson=dkjson.lua)

function(korvel_embed_modules out_var)
  file(GLOB engine_modules CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/libqel/Modules/*.lua
    ${CMAKE_SOURCE_DIR}/plugins/network/*.lua)
  set(pairs)
  set(deps)
  foreach(f ${engine_modules})
    get_filename_component(name ${f} NAME_WLE)
    list(APPEND pairs "${name}=${f}")
    list(APPEND deps ${f})
  endforeach()
  foreach(entry ${KORVEL_SYSTEM_LUA_MODULES})
    string(REPLACE "=" ";" kv ${entry})
    list(GET kv 0 name)
    list(GET kv 1 rel)
    list(APPEND pairs "${name}=${KORVEL_SYSTEM_LUA_DIR}/${rel}")
    list(APPEND deps ${KORVEL_SYSTEM_LUA_DIR}/${rel})
  endforeach()
  set(out ${CMAKE_BINARY_DIR}/generated/Qel_EmbeddedModules.cpp)
  string(REPLACE ";" "," pairs_arg "${pairs}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DPAIRS=${pairs_arg}"
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedModulesScript.cmake
    DEPENDS ${deps} ${CMAKE_SOURCE_DIR}/cmake/EmbedModulesScript.cmake
    COMMENT "Embedding built-in Lua modules" VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
