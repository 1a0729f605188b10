# Writes the service worker for a built site: every file of the folder SITE (but the
# worker itself) in its list, the music player's (player/) among those kept only once
# fetched, and a version from the files' content, so that a new build names a new cache.
#
#   cmake -DSITE=<site folder> -DTEMPLATE=<sw.js.in> -P sw.cmake
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(core "")
set(later "")
set(sums "")
foreach(f ${files})
  file(SHA256 ${SITE}/${f} sum)
  string(APPEND sums "${f} ${sum}\n")
  if(f MATCHES "^player/")
    list(APPEND later "\"${f}\"")
  else()
    list(APPEND core "\"${f}\"")
  endif()
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 VERSION)
string(REPLACE ";" ", " CORE "${core}")
string(REPLACE ";" ", " LATER "${later}")
set(CORE "[${CORE}]")
set(LATER "[${LATER}]")
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
