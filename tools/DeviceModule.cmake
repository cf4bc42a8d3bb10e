# kb_device_module: builds a device module (an item DLL or a program EXE) for our layer.
#
#   kb_device_module(<target> OUTPUT_NAME <Name.dll|Name.exe> KIND DLL|EXE
#                    SOURCES <files...> [RC <file.rc>] [DEF <file.def>]
#                    [DEFINES <definitions...>] [DEST <subfolder>] [LIBS <targets...>])
#
# The module is a shared object with hidden visibility, linked with ceplatform and LIBS,
# that exports one symbol, the descriptor `CeModule`. kbmodgen makes the descriptor's
# source from the .rc file (compiled into the resource table) and the .def file (the
# ordinal table); a fault in either fails the build with file and line. The result lands
# at ${KB_DEVICE_FILES_DIR}/<DEST>/<OUTPUT_NAME>, where `todayhost install` finds it.
# Entries: `BOOL WINAPI DllMain(HANDLE, DWORD, LPVOID)` for a DLL,
# `int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int)` for an EXE; exports in the .def
# are extern "C" functions.
function(kb_device_module target)
  cmake_parse_arguments(PARSE_ARGV 1 KBM "" "OUTPUT_NAME;KIND;RC;DEF;DEST" "SOURCES;DEFINES;LIBS")
  if(NOT KBM_OUTPUT_NAME OR NOT KBM_KIND OR NOT KBM_SOURCES)
    message(FATAL_ERROR "kb_device_module(${target}): OUTPUT_NAME, KIND and SOURCES are required")
  endif()
  if(NOT KBM_KIND STREQUAL "DLL" AND NOT KBM_KIND STREQUAL "EXE")
    message(FATAL_ERROR "kb_device_module(${target}): KIND must be DLL or EXE")
  endif()

  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_module)
  set(gen_cpp ${gen_dir}/${target}Descriptor.cpp)
  set(gen_args --kind ${KBM_KIND} --out ${gen_cpp})
  set(gen_deps kbmodgen)
  if(KBM_RC)
    get_filename_component(rc_path ${KBM_RC} ABSOLUTE)
    list(APPEND gen_args --rc ${rc_path})
    list(APPEND gen_deps ${rc_path})
  endif()
  if(KBM_DEF)
    get_filename_component(def_path ${KBM_DEF} ABSOLUTE)
    list(APPEND gen_args --def ${def_path})
    list(APPEND gen_deps ${def_path})
  endif()
  add_custom_command(OUTPUT ${gen_cpp}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${gen_dir}
                     COMMAND kbmodgen ${gen_args}
                     DEPENDS ${gen_deps}
                     COMMENT "Module descriptor of ${KBM_OUTPUT_NAME}"
                     VERBATIM)
  # The descriptor needs the loader's record; the module's own sources do not see internals.
  set_source_files_properties(${gen_cpp} PROPERTIES
                              INCLUDE_DIRECTORIES ${KB_PLATFORM_SRC_DIR})

  add_library(${target} MODULE ${KBM_SOURCES} ${gen_cpp})
  get_filename_component(out_base ${KBM_OUTPUT_NAME} NAME_WLE)
  get_filename_component(out_ext ${KBM_OUTPUT_NAME} LAST_EXT)
  set(out_dir ${KB_DEVICE_FILES_DIR})
  if(KBM_DEST)
    set(out_dir ${KB_DEVICE_FILES_DIR}/${KBM_DEST})
  endif()
  set_target_properties(${target} PROPERTIES
                        PREFIX ""
                        OUTPUT_NAME ${out_base}
                        SUFFIX "${out_ext}"
                        LIBRARY_OUTPUT_DIRECTORY ${out_dir}
                        C_VISIBILITY_PRESET hidden
                        CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  if(KBM_DEFINES)
    target_compile_definitions(${target} PRIVATE ${KBM_DEFINES})
  endif()
  target_link_libraries(${target} PRIVATE ceplatform ${KBM_LIBS})
  # Every symbol the module uses must be there when it is linked, as on the device.
  target_link_options(${target} PRIVATE "LINKER:--no-undefined"
                      "LINKER:--version-script=${KB_MODULE_VERSION_SCRIPT}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KB_MODULE_VERSION_SCRIPT})
  set_property(GLOBAL APPEND PROPERTY KB_DEVICE_MODULES ${target})
endfunction()
