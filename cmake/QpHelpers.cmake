# Adds every direct child folder that has a CMakeLists.txt, so areas can be added side by side.
function(qp_add_child_directories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Links qp_common into every target built from sources in dir and the folders below it.
function(qp_apply_common_flags dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      # The property, not target_link_libraries, so targets linked with either signature take it.
      set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES qp_common)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    qp_apply_common_flags(${subdirectory})
  endforeach()
endfunction()

# qp_pdf_headers(target scope): QtPdf's headers without its library, which only pdf_engine links
# (the program loads it on first use). A call into QtPdf from the target then fails its link.
function(qp_pdf_headers target scope)
  target_include_directories(${target} ${scope}
    $<TARGET_PROPERTY:Qt6::Pdf,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:Qt6::PdfWidgets,INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()

# qp_network_headers(target scope): QtNetwork's headers without its library, which only http_engine
# links (ApiClient loads it on the first request). A call into QtNetwork from the target then fails
# the link of the application library.
function(qp_network_headers target scope)
  target_include_directories(${target} ${scope} $<TARGET_PROPERTY:Qt6::Network,INTERFACE_INCLUDE_DIRECTORIES>)
endfunction()

# qp_http_engine_beside(folder): a program in folder finds ApiClient's network library in
# folder/data, as the program in bin does.
function(qp_http_engine_beside folder)
  file(MAKE_DIRECTORY ${folder}/data)
  file(CREATE_LINK ${QP_DATA_DIR}/http_engine${CMAKE_SHARED_MODULE_SUFFIX}
       ${folder}/data/http_engine${CMAKE_SHARED_MODULE_SUFFIX} SYMBOLIC)
endfunction()
