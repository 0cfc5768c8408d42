// The loader behind the functions quenlark_lazy_library() defines: on the
// first call of one, the library is opened and every function of its table
// looked up. A library or function that cannot be found ends the process
// with a sentence on stderr, as the dynamic loader would have at start.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" void quenlark_lazy_resolve(const char *soname, const char *const *names, void **table, int count)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    void *library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "quenlark: cannot load %s: %s\n", soname, ::dlerror());
        std::abort();
    }
    for (int i = 0; i < count; ++i) {
        void *function = ::dlsym(library, names[i]);
        if (!function) {
            std::fprintf(stderr, "quenlark: %s has no %s\n", soname, names[i]);
            std::abort();
        }
        // Other threads may be jumping through the table meanwhile.
        __atomic_store_n(&table[i], function, __ATOMIC_RELEASE);
    }
}
