# The files the build takes from the web view SDK package (NuGet layout), or a one-line error
# naming the first one missing. Included by the Windows build; `cmake -DWEBVIEW2_SDK_DIR=...
# -P cmake/webview2_sdk.cmake` runs the same check alone.
function(tarvelle_webview2_sdk_files dir)
  set(include ${dir}/build/native/include)
  set(loader ${dir}/build/native/x64/WebView2Loader.dll)
  set(license ${dir}/LICENSE.txt)
  foreach(file ${include}/WebView2.h ${include}/WebView2EnvironmentOptions.h ${loader} ${license})
    if(NOT EXISTS ${file})
      # The leading space keeps CMake from wrapping the line.
      message(FATAL_ERROR " WEBVIEW2_SDK_DIR: ${file} is missing (give the unpacked SDK package, or no WEBVIEW2_SDK_DIR)")
    endif()
  endforeach()
  set(TARVELLE_WEBVIEW2_INCLUDE ${include} PARENT_SCOPE)
  set(TARVELLE_WEBVIEW2_LOADER ${loader} PARENT_SCOPE)
  set(TARVELLE_WEBVIEW2_LICENSE ${license} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tarvelle_webview2_sdk_files(${WEBVIEW2_SDK_DIR})
endif()
