// The attribute that compiles a hot loop for several instruction sets.
#pragma once

// For the few loops that carry a kernel's work: on x86-64 they are also compiled for AVX2 and
// AVX-512 (the kit itself is built for the baseline), the loader picking the widest the
// processor has. Compilers take such clones of plain functions only, not of templates.
// Sanitizer builds go without: the loader runs the clone resolvers before a sanitizer's runtime is
// up, and ThreadSanitizer crashes there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VISTREL_NO_VECTOR_CLONES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VISTREL_NO_VECTOR_CLONES 1
#endif
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VISTREL_NO_VECTOR_CLONES)
#define VISTREL_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VISTREL_VECTOR_CLONES
#endif
