# Effect kernels (Lua tables with GLSL sources) are compiled into the binary:
# every libqel/Kernels/<module>.lua becomes the kernel module <module>.
function(korvel_embed_kernels out_var)
  file(GLOB kernels CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/libqel/Kernels/*.lua)
  list(SORT kernels)
  set(out ${CMAKE_BINARY_DIR}/generated/Qel_EmbeddedKernels.cpp)
  string(REPLACE ";" "," files_arg "${kernels}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DFILES=${files_arg}"
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedKernelsScript.cmake
    DEPENDS ${kernels} ${CMAKE_SOURCE_DIR}/cmake/EmbedKernelsScript.cmake
    COMMENT "Embedding effect kernels" VERBATIM)
  set(${out_var} ${out} PARENT_SCOPE)
endfunction()
