// The virtual machine on hand-assembled programs, laid out as the compiler lays them out.
// Each benchmark reports the time per executed instruction ("ns_per_instr"), the floor the
// whole engine is measured on.
#include "engine/runtime/code_assembler.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tarn;
using namespace tarn::test;

// Counts the instructions one run executes (with the exec hook, outside the timing).
long long countInstructions(TatVirtualMachine &vm, const std::function<void()> &run)
{
    long long n = 0;
    vm.OnExecHook = [&](TatVirtualMachine &) { ++n; };
    vm.SetCallExecHookEvent(true);
    run();
    vm.SetCallExecHookEvent(false);
    vm.OnExecHook = nullptr;
    return n;
}

void report(benchmark::State &state, long long instructionsPerRun)
{
    state.counters["instructions"] = double(instructionsPerRun);
    state.counters["ns_per_instr"] = benchmark::Counter(double(instructionsPerRun) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// i := 0; s := 0; while i < n do begin s := s + i mod 7; i := i + 1 end; Result := s
void BM_IntegerLoop(benchmark::State &state)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    const long long n = state.range(0);
    a.Prepare(u"Loop", 3); // Result 0, i 1, s 2
    a.Slot(inStoreVarInteger, 1).vInt64 = 0;
    a.Slot(inStoreVarInteger, 2).vInt64 = 0;
    a.Label(u"top");
    a.Slot(inPushVar, 1);
    a.PushInt(n);
    a.Op(inOperLess);
    a.Jump(inJumpIfFalse, u"end");
    a.Slot(inPushVar, 2);
    a.Slot(inPushVar, 1);
    a.PushInt(7);
    a.Op(inOperMod);
    a.Op(inOperAdd);
    a.Slot(inStoreVar, 2);
    a.Slot(inPushVar, 1);
    a.PushInt(1);
    a.Op(inOperAdd);
    a.Slot(inStoreVar, 1);
    a.Jump(inJump, u"top");
    a.Label(u"end");
    a.Slot(inPushVar, 2);
    a.Op(inRet);
    a.Finish();
    TatVirtualMachine &vm = ts.vm();
    const long long count = countInstructions(vm, [&] { vm.ExecuteSubroutine(u"Loop"); });
    for (auto _ : state)
        benchmark::DoNotOptimize(vm.ExecuteSubroutine(u"Loop"));
    report(state, count);
}
BENCHMARK(BM_IntegerLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

// function Fib(n): if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2)
void BM_RecursiveCalls(benchmark::State &state)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"Fib", 1, 1);
    a.Slot(inPushVar, -1);
    a.PushInt(2);
    a.Op(inOperLess);
    a.Jump(inJumpIfFalse, u"rec");
    a.Slot(inCopyVar, -1).vInteger2 = 0;
    a.Jump(inJump, u"out");
    a.Label(u"rec");
    for (int d : {1, 2}) {
        a.Slot(inPushVar, -1);
        a.PushInt(d);
        a.Op(inOperSub);
        a.Call(u"Fib", 1);
        a.Slot(inPushOutput, 0);
    }
    a.Op(inOperAdd);
    a.Slot(inStoreVar, 0);
    a.Label(u"out");
    a.Slot(inPushVar, 0);
    a.Op(inRet);
    a.Finish();
    TatVirtualMachine &vm = ts.vm();
    const Variant n(std::int64_t(state.range(0)));
    const long long count = countInstructions(vm, [&] { vm.ExecuteSubroutine(u"Fib", n); });
    for (auto _ : state)
        benchmark::DoNotOptimize(vm.ExecuteSubroutine(u"Fib", n));
    report(state, count);
}
BENCHMARK(BM_RecursiveCalls)->Arg(25)->Unit(benchmark::kMillisecond);

// for i := 0 to n - 1 do a[i] := i  (a is the routine's argument, a variant array)
void BM_ArrayFill(benchmark::State &state)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    const long long n = state.range(0);
    a.Prepare(u"Fill", 1, 1); // argument a at -1, i at 0
    a.Slot(inStoreVarInteger, 0).vInt64 = 0;
    a.Label(u"top");
    a.Slot(inPushVar, 0);
    a.PushInt(n);
    a.Op(inOperLess);
    a.Jump(inJumpIfFalse, u"end");
    a.Slot(inPushVar, 0);
    a.Slot(inPushVar, 0);
    a.Slot(inStoreIdxVar, -1, 1);
    a.Slot(inPushVar, 0);
    a.PushInt(1);
    a.Op(inOperAdd);
    a.Slot(inStoreVar, 0);
    a.Jump(inJump, u"top");
    a.Label(u"end");
    a.Op(inRet);
    a.Finish();
    TatVirtualMachine &vm = ts.vm();
    Variant array = Variant::createArray({{0, std::int32_t(n - 1)}}, varVariant);
    // The argument travels as one element of the input list.
    const Variant input = Variant::createVector({array});
    array.clear();
    const long long count = countInstructions(vm, [&] { vm.ExecuteSubroutine(u"Fill", input); });
    for (auto _ : state)
        benchmark::DoNotOptimize(vm.ExecuteSubroutine(u"Fill", input));
    report(state, count);
}
BENCHMARK(BM_ArrayFill)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// One host-initiated run of a trivial function: the fixed cost of every COM_Receive call.
void BM_EntryPointCall(benchmark::State &state)
{
    TestScript ts;
    CodeAssembler a(ts.script);
    a.Prepare(u"Echo", 0, 1);
    a.Slot(inPushVar, -1);
    a.Op(inRet);
    a.Finish();
    TatVirtualMachine &vm = ts.vm();
    const Variant arg(std::int64_t(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(vm.ExecuteSubroutine(u"Echo", arg));
}
BENCHMARK(BM_EntryPointCall)->Unit(benchmark::kMicrosecond);

} // namespace
