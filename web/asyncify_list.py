#!/usr/bin/python3
"""The functions of the browser's program that may be on the stack when it
waits for the page (ASYNCIFY_ONLY): the callers of the imports that wait, and
their callers in turn, through direct calls and through indirect calls of the
same type as a function that may wait (a call_indirect can only reach
functions of its own type). Every other function is left as it is, which
keeps the program small and fast; the list is sound without any list kept by
hand.

Usage: asyncify_list.py PROGRAM.wasm OUT.txt IMPORT...
(PROGRAM.wasm linked without ASYNCIFY and with --profiling-funcs: the same
code and the functions' names; IMPORT: the program's own imports that wait,
as for ASYNCIFY_IMPORTS, beside emscripten's own.)
"""
import fnmatch
import re
import sys

# The imports emscripten itself takes for ones that wait (emcc.py's
# DEFAULT_ASYNCIFY_IMPORTS), module "env" unless named.
EMSCRIPTEN_WAITING = [
    "emscripten_sleep", "emscripten_wget", "emscripten_wget_data", "emscripten_idb_*", "SDL_Delay",
    "emscripten_scan_registers", "emscripten_lazy_load_code", "emscripten_fiber_swap",
    "wasi_snapshot_preview1.fd_sync", "__wasi_fd_sync", "_emval_await", "_dlopen_js", "__asyncjs__*",
]


class Reader:
    def __init__(self, data, at=0, end=None):
        self.data, self.at, self.end = data, at, len(data) if end is None else end

    def byte(self):
        b = self.data[self.at]
        self.at += 1
        return b

    def uleb(self):
        result = shift = 0
        while True:
            b = self.byte()
            result |= (b & 0x7F) << shift
            shift += 7
            if b < 0x80:
                return result

    sleb = uleb  # only skipped or used as an index: the value's sign never matters here

    def name(self):
        n = self.uleb()
        text = self.data[self.at:self.at + n]
        self.at += n
        return text.decode("utf-8", "replace")

    def skip(self, n):
        self.at += n


def block_type(r):
    b = r.data[r.at]
    if b == 0x40 or b >= 0x6F:  # empty or a value type
        r.skip(1)
    else:
        r.sleb()  # a type index


def limits(r):
    flags = r.uleb()
    r.uleb()
    if flags & 1:
        r.uleb()


# Opcodes whose immediates are one LEB number (an index, a depth, a constant).
ONE_LEB = {0x0C, 0x0D, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x41, 0x42, 0xD2}
MEMARG = set(range(0x28, 0x3F))


def scan_body(r, calls, indirect):
    """The direct callees and the types of the indirect calls of one body."""
    for _ in range(r.uleb()):  # locals
        r.uleb()
        r.skip(1)
    while r.at < r.end:
        op = r.byte()
        if op in (0x02, 0x03, 0x04):
            block_type(r)
        elif op == 0x10:
            calls.add(r.uleb())
        elif op == 0x11:
            indirect.add(r.uleb())
            r.uleb()
        elif op in (0x12,):  # return_call
            calls.add(r.uleb())
        elif op == 0x13:  # return_call_indirect
            indirect.add(r.uleb())
            r.uleb()
        elif op in ONE_LEB:
            r.uleb()
        elif op in MEMARG or op in (0x3F, 0x40):
            if op in (0x3F, 0x40):
                r.skip(1)
            else:
                r.uleb()
                r.uleb()
        elif op == 0x0E:  # br_table
            for _ in range(r.uleb() + 1):
                r.uleb()
        elif op == 0x1C:  # typed select
            for _ in range(r.uleb()):
                r.skip(1)
        elif op == 0x43:
            r.skip(4)
        elif op == 0x44:
            r.skip(8)
        elif op == 0xD0:  # ref.null
            r.skip(1)
        elif op == 0xFC:
            sub = r.uleb()
            if sub <= 7:
                pass
            elif sub == 8:  # memory.init
                r.uleb()
                r.skip(1)
            elif sub in (9, 13, 15, 16, 17):
                r.uleb()
            elif sub in (10, 14):  # memory.copy, table.copy
                r.uleb() if sub == 14 else r.skip(1)
                r.uleb() if sub == 14 else r.skip(1)
            elif sub == 11:  # memory.fill
                r.skip(1)
            elif sub == 12:  # table.init
                r.uleb()
                r.uleb()
            else:
                raise ValueError("unknown 0xFC %d" % sub)
        elif op == 0xFD:
            sub = r.uleb()
            if sub <= 11 or sub in (92, 93):  # loads and stores
                r.uleb()
                r.uleb()
            elif sub == 12 or sub == 13:  # v128.const, i8x16.shuffle
                r.skip(16)
            elif 21 <= sub <= 34:  # lane access
                r.skip(1)
            elif 84 <= sub <= 91:  # load/store lane
                r.uleb()
                r.uleb()
                r.skip(1)
        elif op == 0xFE:  # atomics
            sub = r.uleb()
            if sub == 3:
                r.skip(1)
            else:
                r.uleb()
                r.uleb()
        # every other opcode has no immediates


def analyse(data):
    r = Reader(data, 8)
    types, imports, funcs, table = [], [], [], []
    bodies, names = [], {}
    while r.at < len(data):
        sid = r.byte()
        size = r.uleb()
        end = r.at + size
        s = Reader(data, r.at, end)
        if sid == 1:
            for _ in range(s.uleb()):
                s.skip(1)
                params = [s.byte() for _ in range(s.uleb())]
                results = [s.byte() for _ in range(s.uleb())]
                types.append((tuple(params), tuple(results)))
        elif sid == 2:
            for _ in range(s.uleb()):
                module = s.name()
                field = s.name()
                kind = s.byte()
                if kind == 0:
                    imports.append((module + "." + field, s.uleb()))
                elif kind == 1:
                    s.skip(1)
                    limits(s)
                elif kind == 2:
                    limits(s)
                elif kind == 3:
                    s.skip(2)
        elif sid == 3:
            funcs = [s.uleb() for _ in range(s.uleb())]
        elif sid == 9:
            for _ in range(s.uleb()):
                flags = s.uleb()
                if flags not in (0, 2):
                    raise ValueError("element segment form %d" % flags)
                if flags == 2:
                    s.uleb()
                s.byte()  # i32.const
                s.sleb()
                s.byte()  # end
                if flags == 2:
                    s.byte()
                table.extend(s.uleb() for _ in range(s.uleb()))
        elif sid == 10:
            for _ in range(s.uleb()):
                n = s.uleb()
                bodies.append((s.at, s.at + n))
                s.skip(n)
        elif sid == 0:
            if s.name() == "name":
                while s.at < end:
                    kind = s.byte()
                    n = s.uleb()
                    stop = s.at + n
                    if kind == 1:
                        for _ in range(s.uleb()):
                            index = s.uleb()
                            names[index] = s.name()
                    s.at = stop
        r.at = end
    return types, imports, funcs, table, bodies, names


def pattern(name, most=48):
    """A list entry matching the name however it is escaped: every run of
    other characters than letters, digits, '_' and ':' as a wild card, and
    cut after its first characters (the list goes to wasm-opt as one
    argument): a pattern that takes in a few more functions is safe."""
    text = re.sub(r"[^A-Za-z0-9_:]+", "*", name)
    return text if len(text) <= most else text[:most] + "*"


def main():
    program, out = sys.argv[1], sys.argv[2]
    waiting = [w if "." in w else "env." + w for w in EMSCRIPTEN_WAITING + sys.argv[3:]]
    data = open(program, "rb").read()
    types, imports, funcs, table, bodies, names = analyse(data)
    base = len(imports)
    type_of = [t for _, t in imports] + funcs
    callers = {}
    indirect_callers = {}  # a call_indirect's type: the functions making one
    for k, (start, end) in enumerate(bodies):
        calls, indirect = set(), set()
        scan_body(Reader(data, start, end), calls, indirect)
        for c in calls:
            callers.setdefault(c, set()).add(base + k)
        for t in indirect:
            indirect_callers.setdefault(types[t], set()).add(base + k)
    in_table = set(table)
    # An import is known by its name in the names section: in an optimised
    # program its module and field names are shortened.
    def waits(i):
        known = {imports[i][0], "env." + names.get(i, ""), "wasi_snapshot_preview1." + names.get(i, "")}
        return any(fnmatch.fnmatchcase(name, w) for name in known for w in waiting)

    may_wait = {i for i in range(base) if waits(i)}
    work = list(may_wait)
    typed = set()
    while work:
        f = work.pop()
        reached = set(callers.get(f, ()))
        signature = types[type_of[f]]
        if f in in_table and signature not in typed:
            typed.add(signature)
            reached |= indirect_callers.get(signature, set())
        for g in reached:
            if g not in may_wait:
                may_wait.add(g)
                work.append(g)
    listed = sorted({pattern(names.get(f, "")) for f in may_wait if f >= base and names.get(f)})
    if not listed:
        sys.exit("asyncify_list.py: no function waits: %s has no names, or none of the imports %s"
                 % (program, " ".join(sys.argv[3:])))
    with open(out, "w") as f:
        f.write("\n".join(listed) + "\n")
    print("asyncify_list.py: %d of %d functions may wait" % (len(listed), len(bodies)))


if __name__ == "__main__":
    main()
