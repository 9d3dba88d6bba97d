// fontfile.h: where the converters' programs put a finished font: standard
// output, or the file that -o names. The font is handed over whole, once
// it is known good, so a run that fails writes nothing.
//
// A regular file is replaced through a temporary file beside it, which is
// renamed over it only once the font is written whole and on disk: the
// file is the old font or the new one, never a part of either, and a
// failure leaves no temporary file behind. The new file keeps the
// permissions of the one it replaces, or takes those a new file gets, as
// with a shell's ">". A symbolic link to a regular file is followed: the
// file it names is replaced and the link stays. Anything else under the
// name (a device such as /dev/stdout or /dev/null, a pipe, a directory, a
// link that names no file yet) is opened and written into, since a rename
// would put a plain file in its place.
//
// Nothing here prints: a failure comes back as a FontFileError, which the
// program words in its own message.
#ifndef BDF2TVG_FONTFILE_H
#define BDF2TVG_FONTFILE_H

#include <string>

// Why the data was not written.
struct FontFileError {
    int err = 0;            // errno of the failure
    bool temporary = false; // the temporary file beside the output could not be made
};

// Writes data to standard output (output empty) and flushes it, or to the
// file output names, as above. True when all of it is written; otherwise
// false, with *error filled in.
bool writefontfile(const std::string &output, const std::string &data, FontFileError *error);

#endif
