/* inflate.h: raw DEFLATE decoder that is pushed its input.
 * Push the compressed stream in pieces of any size. Each call decodes as far
 * as the input allows and passes the bytes to your output callback. They
 * point into the decoder's window, so copy them before the callback returns.
 * All memory comes from your callbacks. One thread per handle. */
#ifndef TVL_INFLATE_H
#define TVL_INFLATE_H

#include <stdint.h>

#ifndef TVLLIB_API
#if defined(TVLLIB_BUILDING)
#define TVLLIB_API __attribute__((visibility("default")))
#else
#define TVLLIB_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Receives 1 to 32768 decoded bytes, in order; returns 0 to go on, anything
 * else to stop the decoder with an error. */
typedef int (*InflatePutBufferCallback)(void *AppState, unsigned char *buffer, int64_t length);
/* Returns size bytes of memory, or null. */
typedef void *(*InflateMallocCallback)(int64_t size);
/* Releases memory that the allocation callback returned. */
typedef void (*InflateFreeCallback)(void *buffer);

/* Returns a new decoder handle, or null when a callback is missing or the
 * state cannot be allocated. AppState is handed back to putbuffer_ptr. */
TVLLIB_API void *InflateInitialize(void *AppState, InflatePutBufferCallback putbuffer_ptr,
                                   InflateMallocCallback malloc_ptr, InflateFreeCallback free_ptr);

/* 0: no error so far (the stream may still be incomplete); all output the
 * input allows has been delivered. 1: error; every later call on this handle
 * returns 1 as well. Also 1 for a null or foreign handle. */
TVLLIB_API int InflatePutBuffer(void *InflateState, unsigned char *buffer, int64_t length);

/* Releases the decoder whatever its state. 0 when the final block ended and
 * every pushed byte was consumed; 1 otherwise. The handle is gone. */
TVLLIB_API int InflateTerminate(void *InflateState);

#ifdef __cplusplus
}
#endif

#endif
