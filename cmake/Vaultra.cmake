# Shared helpers of the build.
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(FREEXL REQUIRED IMPORTED_TARGET freexl)
find_package(nlohmann_json REQUIRED)

# The third-party libraries every core layer may call.
add_library(vaultra_deps INTERFACE)
target_link_libraries(vaultra_deps INTERFACE
  OpenSSL::Crypto ZLIB::ZLIB JPEG::JPEG PNG::PNG Freetype::Freetype
  PkgConfig::LIBZIP PkgConfig::CAIRO PkgConfig::FONTCONFIG PkgConfig::PUGIXML
  PkgConfig::XLSXWRITER PkgConfig::FREEXL nlohmann_json::nlohmann_json)
target_include_directories(vaultra_deps INTERFACE ${PROJECT_SOURCE_DIR})

# vaultra_core_library(<folder> [<lower folders>...]): a static library
# vaultra_<folder> of every .cpp directly in <folder> (sub-folders such as
# ui/ belong to the window layer and are not part of it).
function(vaultra_core_library folder)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    add_library(vaultra_${folder} INTERFACE)
    target_link_libraries(vaultra_${folder} INTERFACE vaultra_deps)
    foreach(lower IN LISTS ARGN)
      target_link_libraries(vaultra_${folder} INTERFACE vaultra_${lower})
    endforeach()
    return()
  endif()
  add_library(vaultra_${folder} STATIC ${sources})
  target_link_libraries(vaultra_${folder} PUBLIC vaultra_deps)
  foreach(lower IN LISTS ARGN)
    target_link_libraries(vaultra_${folder} PUBLIC vaultra_${lower})
  endforeach()
endfunction()

# vaultra_ui_library(<folder> [<lower ui libraries>...]): the window half of a
# subsystem, vaultra_<folder>_ui, made of every .cpp in <folder>/ui/ except a
# program's main.cpp. It links Qt and the subsystem's own logic library; only
# these libraries (and the Qt side of the platform layers) see Qt at all.
# A window library may call windows of a lower subsystem; the programs link
# every window library, listed in the global property VAULTRA_UI_LIBRARIES.
function(vaultra_ui_library folder)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/ui/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(target vaultra_${folder}_ui)
  if(NOT sources)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE vaultra_${folder} Qt6::Widgets ${ARGN})
  else()
    add_library(${target} STATIC ${sources})
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PUBLIC vaultra_${folder} Qt6::Widgets ${ARGN})
  endif()
  set_property(GLOBAL APPEND PROPERTY VAULTRA_UI_LIBRARIES ${target})
endfunction()
