# cmake -DSAMPLE=<yusya folder> -DSTAGING=<tree> -DNAMES=a;b -DFILES=f;g -P CopyFighter.cmake
# Copies each sample file to data/chara/<name>/, "yusya" in its path renamed.
foreach(name ${NAMES})
  foreach(file ${FILES})
    string(REPLACE "yusya" "${name}" renamed "${file}")
    get_filename_component(dir ${STAGING}/data/chara/${name}/${renamed} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(COPY_FILE ${SAMPLE}/${file} ${STAGING}/data/chara/${name}/${renamed} ONLY_IF_DIFFERENT)
  endforeach()
endforeach()
