#pragma once
// The jump table over function codes 0 to 6. The code is taken as an unsigned 16-bit number, so
// every other value (the "negative" ones included) takes the default branch, which shows the
// module's error message and returns 0.
#include <array>
#include <cstdint>

#include "driver_core/console_message.h"
#include "driver_core/module_image.h"

namespace driver {

template <class Segment>
using FunctionHandler = std::int16_t (*)(Segment&, ModuleEnv&);

template <class Segment>
struct FunctionTable {
  FunctionHandler<Segment> describe;
  FunctionHandler<Segment> begin_job;
  FunctionHandler<Segment> put_line;
  FunctionHandler<Segment> next_pass;
  FunctionHandler<Segment> reserved4;
  FunctionHandler<Segment> end_job;
  FunctionHandler<Segment> select_paper;
};

// Handlers for codes a module answers without effect.
template <class Segment>
std::int16_t succeed(Segment&, ModuleEnv&) { return 1; }
template <class Segment>
std::int16_t refuse(Segment&, ModuleEnv&) { return 0; }

template <class Segment, class Text>
std::int16_t dispatch_function(Segment& s, ModuleEnv& env, const FunctionTable<Segment>& table, const Text& error_message) {
  switch (env.block().function_code()) {
    case 0: return table.describe(s, env);
    case 1: return table.begin_job(s, env);
    case 2: return table.put_line(s, env);
    case 3: return table.next_pass(s, env);
    case 4: return table.reserved4(s, env);
    case 5: return table.end_job(s, env);
    case 6: return table.select_paper(s, env);
    default:
      console_message(env, error_message);
      return 0;
  }
}

}  // namespace driver
