// Built under the file name of a library the program loads on demand, with
// none of its functions: put first on LD_LIBRARY_PATH, it stands for a broken
// or foreign copy of that library.
