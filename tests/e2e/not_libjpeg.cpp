// Built as libjpeg.so.62 with none of libjpeg's functions: put first on
// LD_LIBRARY_PATH, it stands for a broken or foreign libjpeg.
