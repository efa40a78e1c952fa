// Forced into every engine source. Game behaviour reaches the platform only
// through host::Host and sys::System, so the C library's file, clock,
// environment, random and process calls become compile errors here.
#pragma once
#ifdef __cplusplus
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#endif

// These must stay below the includes above: the standard headers have to be read before their
// function names become macros, and their include guards keep a later inclusion from being
// rewritten. A call expands to an undeclared name that says which function was used. Only a name
// followed by an opening parenthesis is replaced, but scope is ignored, so a method call spelled
// fopen(...) would be caught too.
#define fopen(...) nuvra_forbidden_fopen
#define freopen(...) nuvra_forbidden_freopen
#define fclose(...) nuvra_forbidden_fclose
#define fread(...) nuvra_forbidden_fread
#define fwrite(...) nuvra_forbidden_fwrite
// Also catches the algorithm std::remove, since the macro takes any number of arguments.
#define remove(...) nuvra_forbidden_remove
#define rename(...) nuvra_forbidden_rename
#define tmpfile(...) nuvra_forbidden_tmpfile
// Whole identifiers are matched, so snprintf is unaffected.
#define printf(...) nuvra_forbidden_printf
#define fprintf(...) nuvra_forbidden_fprintf
#define puts(...) nuvra_forbidden_puts
#define time(...) nuvra_forbidden_time
#define clock(...) nuvra_forbidden_clock
#define localtime(...) nuvra_forbidden_localtime
#define gettimeofday(...) nuvra_forbidden_gettimeofday
#define getenv(...) nuvra_forbidden_getenv
#define setenv(...) nuvra_forbidden_setenv
#define rand(...) nuvra_forbidden_rand
#define srand(...) nuvra_forbidden_srand
#define exit(...) nuvra_forbidden_exit
#define abort(...) nuvra_forbidden_abort
#define system(...) nuvra_forbidden_system
#define popen(...) nuvra_forbidden_popen
#define fork(...) nuvra_forbidden_fork
#define execv(...) nuvra_forbidden_execv
#define execvp(...) nuvra_forbidden_execvp
#define sleep(...) nuvra_forbidden_sleep
#define usleep(...) nuvra_forbidden_usleep
