# The music player's worklet and the libopenmpt build it imports as one module, gzipped
# by zopfli (the tightest deflate there is): a third of the bytes the two files are, for
# a page that fetches the player over a slow link and unpacks it itself
# (DecompressionStream), whatever the web server compresses.
#
#   cmake -DPLAYER=<chiptune3 folder> -DOUT=<site>/player -DZOPFLI=<zopfli> -P player.cmake
file(READ ${PLAYER}/libopenmpt.worklet.js lib)
file(READ ${PLAYER}/chiptune3.worklet.js worklet)
string(REPLACE "export default libopenmpt;" "return libopenmpt;" lib "${lib}")
string(REPLACE "import libopenmptPromise from './libopenmpt.worklet.js'" "" worklet "${worklet}")
set(bundle ${OUT}/worklet.js)
file(WRITE ${bundle} "const libopenmptPromise = (() => {\n${lib}\n})();\n${worklet}")
file(REMOVE ${bundle}.gz)
execute_process(COMMAND ${ZOPFLI} --gzip ${bundle} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "zopfli could not pack ${bundle}")
endif()
file(REMOVE ${bundle})
