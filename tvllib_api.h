/* tvllib_api.h: the prologue the library's public headers share.
 * TVLLIB_API marks a function the shared library exports: the library is
 * built with hidden visibility, so only what carries it is seen by callers.
 * TVLLIB_BEGIN_DECLS / TVLLIB_END_DECLS give the declarations C linkage
 * when a C++ program includes the headers. */
#ifndef TVL_TVLLIB_API_H
#define TVL_TVLLIB_API_H

#ifndef TVLLIB_API
#if defined(TVLLIB_BUILDING)
#define TVLLIB_API __attribute__((visibility("default")))
#else
#define TVLLIB_API
#endif
#endif

#ifdef __cplusplus
#define TVLLIB_BEGIN_DECLS extern "C" {
#define TVLLIB_END_DECLS }
#else
#define TVLLIB_BEGIN_DECLS
#define TVLLIB_END_DECLS
#endif

#endif
