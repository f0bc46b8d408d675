# Writes the service worker of the page (tarkino-sw.js) into SITE_DIR, its version made from the
# contents of the files it keeps, so that every change of the page is a new version.
#   cmake -DSITE_DIR=... -DTEMPLATE=... -DFILES=a,b,c -P make-sw.cmake
string(REPLACE "," ";" FILES "${FILES}")
set(hashes "")
set(quoted "")
foreach(file IN LISTS FILES)
  file(SHA256 ${SITE_DIR}/${file} hash)
  string(APPEND hashes "${file}=${hash}\n")
  if(quoted STREQUAL "")
    set(quoted "'${file}'")
  else()
    string(APPEND quoted ", '${file}'")
  endif()
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 TARKINO_SITE_VERSION)
set(TARKINO_SITE_FILES ${quoted})
configure_file(${TEMPLATE} ${SITE_DIR}/tarkino-sw.js @ONLY)
