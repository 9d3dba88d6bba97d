// libtvl/fromoptions.cpp: a tvl_options as tvl's options. Each field is
// the option of the same meaning: font -f, fontdir -d, controlfiles -C in
// order, width -w (0: tvl's default), justification -l -c -r (or the
// font's), direction -L -R (or the font's), layout -m, utf8 a UTF-8
// locale (0: as after -N), paragraph -p, deutsch -D.
#include "fromoptions.h"

#include "TVLlib.h"

void settingsfromoptions(const tvl_options *o, const char *fontdir, hostsettings *s)
{
    s->fontdir = o->fontdir != nullptr ? o->fontdir : fontdir;
    s->fontdirgiven = o->fontdir != nullptr;
    s->decoding = o->utf8 ? MULTIBYTE_UTF8 : MULTIBYTE_ISO2022;
    if (o->font != nullptr)
        host_setfont(s, o->font);
    for (const char *const *c = o->controlfiles; c != nullptr && *c != nullptr; c++)
        host_addcontrolfile(s, *c);
    if (o->width > 0)
        host_setwidth(s, o->width);
    s->justification = o->justification;
    s->direction = o->direction;
    host_setlayoutmode(s, o->layout);
    s->paragraph = o->paragraph != 0;
    s->deutsch = o->deutsch != 0;
}
