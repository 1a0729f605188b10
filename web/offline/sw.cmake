# Writes the service worker for a built site: every file of the folder SITE (but the
# worker itself) with its SHA-256, those every visit uses apart from those kept only once
# a page has fetched them (the pictures, VTX<n>.DAT, and the music player's, player/),
# and a version from the files' content, so that a new build names a new cache.
#
#   cmake -DSITE=<site folder> -DTEMPLATE=<sw.js.in> -P sw.cmake
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(core "")
set(on_use "")
set(sums "")
set(all "")
foreach(f ${files})
  file(SHA256 ${SITE}/${f} sum)
  string(APPEND all "${f} ${sum}\n")
  list(APPEND sums "  \"${f}\": \"${sum}\"")
  if(f MATCHES "^player/" OR f MATCHES "^VTX[0-9]+\\.DAT$")
    list(APPEND on_use "\"${f}\"")
  else()
    list(APPEND core "\"${f}\"")
  endif()
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING ${version} 0 16 VERSION)
string(REPLACE ";" ", " CORE "${core}")
string(REPLACE ";" ", " ON_USE "${on_use}")
string(REPLACE ";" ",\n" SUMS "${sums}")
set(CORE "[${CORE}]")
set(ON_USE "[${ON_USE}]")
set(SUMS "{\n${SUMS}\n}")
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
