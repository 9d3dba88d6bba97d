// host/input.h: how a front end reads its message. The same reading serves
// the tool and the embedding library, so a banner rendered from code is
// byte for byte the one the tool prints for the same input.
//
// host_readinput reads every code from the engine's decoder (getinchr), puts
// it through the tool's input rules (control codes: TAB a space, CR LF and
// CR a newline, the rest dropped; paragraph joining with paragraphflag,
// the seven letters with deutschflag) and the control-file mapping, and
// renders it with tvl_putchar; a last line without its newline is flushed.
// It runs after readcontrolfiles, readfont and linealloc.
#ifndef TVL_HOST_INPUT_H
#define TVL_HOST_INPUT_H

void host_readinput(void);

#endif
