// TVLlib_usage.cpp: what a command-line front end reports about itself: the
// usage text, the answers to the numbered information queries, and the
// suffix test it uses on file names.
#include "TVLlib.h"

#include <string.h>

// Version 2.2.5 as one number: major * 10000 + minor * 100 + release.
static const int versionnumber = 20205;
static const char versiontext[] = "2.2.5";
static const char versiondate[] = "31 May 2012";

// The banner of query 0, line by line; the contact line is printed apart
// because it carries the version and the date.
static const char *const bannerhead[] = {
    "Tarvel: text rendered as banners of large letters drawn with plain characters",
    "Written and kept up by the authors of the tvl project",
};
static const char bannercontact[] = "Contact: tvl project <tvl@example.org>  Version: %s, date: %s\n";
static const char *const bannertail[] = {
    "",
    "Tarvel, its fonts and its documentation may be copied and shared freely,",
    "changed or not, provided that this notice travels with every copy.",
    "",
    "If you use Tarvel, please send an e-mail message to <tvl@example.org>.",
    "",
    "The latest version of Tarvel is available from:",
    "\thttps://example.org/tvl/",
    "",
};

void printusage(FILE *out)
{
    fprintf(out, "Usage: %s [ -cklnoprstvxDELNRSWX ] [ -d fontdirectory ]\n", myname);
    fputs("              [ -f fontfile ] [ -m smushmode ] [ -w outputwidth ]\n"
          "              [ -C controlfile ] [ -I infocode ] [ message ]\n",
          out);
}

static void printbanner(void)
{
    for (const char *line : bannerhead)
        printf("%s\n", line);
    printf(bannercontact, versiontext, versiondate);
    for (const char *line : bannertail)
        printf("%s\n", line);
}

void printinfo(int infonum)
{
    switch (infonum) {
    case 0:
        printbanner();
        printusage(stdout);
        break;
    case 1:
        printf("%d\n", versionnumber);
        break;
    case 2:
        printf("%s\n", fontdirname);
        break;
    case 3:
        printf("%s\n", fontname);
        break;
    case 4:
        printf("%d\n", outputwidth);
        break;
    case 5:
        printf("tvg2\n");  // the magic of the one font format readfont takes
        break;
    default:
        break;  // unknown queries have no answer
    }
}

// Only the ASCII capitals fold, whatever the locale, so that a suffix test
// on a file name never depends on the user's character set.
static int asciilower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

int suffixcmp(const char *s1, const char *s2)
{
    size_t len1 = strlen(s1);
    size_t len2 = strlen(s2);
    if (len2 > len1)
        return 0;
    const char *tail = s1 + (len1 - len2);
    for (size_t i = 0; i < len2; i++) {
        if (asciilower((unsigned char)tail[i]) != asciilower((unsigned char)s2[i]))
            return 0;
    }
    return 1;
}
