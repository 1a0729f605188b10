# The music player's worklet and the libopenmpt build it imports as one module, gzipped:
# a third of the bytes the two files are, for a page that fetches the player over a slow
# link and unpacks it itself (DecompressionStream), whatever the web server compresses.
#
#   cmake -DPLAYER=<chiptune3 folder> -DOUT=<site>/player -P player.cmake
file(READ ${PLAYER}/libopenmpt.worklet.js lib)
file(READ ${PLAYER}/chiptune3.worklet.js worklet)
string(REPLACE "export default libopenmpt;" "return libopenmpt;" lib "${lib}")
string(REPLACE "import libopenmptPromise from './libopenmpt.worklet.js'" "" worklet "${worklet}")
set(bundle ${OUT}/worklet.js)
file(WRITE ${bundle} "const libopenmptPromise = (() => {\n${lib}\n})();\n${worklet}")
file(ARCHIVE_CREATE OUTPUT ${bundle}.gz PATHS ${bundle} FORMAT raw COMPRESSION GZip)
file(REMOVE ${bundle})
