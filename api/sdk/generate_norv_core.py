#!/usr/bin/env python3
"""Turns api/sdk/norv_core.table into the SDK's C++ files.

    generate_norv_core.py TABLE OUTDIR

writes into OUTDIR/api/sdk/:
  norv_core.h            the public header: enumerations, class and event
                         identifiers, and every interface as a pure virtual
                         struct with its members in vtable order;
  norv_core_library.inc  the library's entries (events, then interfaces) for
                         the registration description (api/type_library.cpp);
  norv_core_layout.inc   one macro line per interface, member, enumeration
                         value, event and class, for tests that check the
                         compiled layout.
A file is rewritten only when its text changes, so that an unchanged table
rebuilds nothing.
"""

import os
import re
import sys

GUID = r'\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}'
HELP = r'(?: "(?P<help>.*)")?$'


class TableError(Exception):
    pass


class Param:
    def __init__(self, text, where):
        m = re.match(r'^(?P<type>SAFEARRAY\(unsigned char\)|\w+)(?: (?P<name>\w+))?'
                     r'(?: = (?P<default>.+)| (?P<optional>optional))?$', text)
        if not m:
            raise TableError('%s: bad parameter "%s"' % (where, text))
        self.type = m.group('type')
        self.name = m.group('name')
        self.default = m.group('default')
        self.optional = bool(m.group('optional')) or self.default is not None


def split_params(text, where):
    text = text.strip()
    if not text:
        return []
    parts, depth, cur = [], 0, ''
    for ch in text:
        if ch == '(':
            depth += 1
        elif ch == ')':
            depth -= 1
        if ch == ',' and depth == 0:
            parts.append(cur.strip())
            cur = ''
        else:
            cur += ch
    parts.append(cur.strip())
    return [Param(p, where) for p in parts]


class Library:
    def __init__(self):
        self.name = None
        self.libid = None
        self.major = self.minor = self.lcid = None
        self.help = ''
        self.enums = []       # (name, guid, help, [(value, number)])
        self.events = []      # (name, iid, help, [(dispid, method, [Param], help)])
        self.classes = []     # (name, clsid, creatable, interface, events, help)
        self.interfaces = []  # (name, iid, base, help, [(kind, name, [Param], result, help)])


def parse(path):
    lib = Library()
    current = None
    with open(path, encoding='utf-8') as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip('\n')
            where = '%s:%d' % (path, number)
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            if not line.startswith(' '):
                current = None
                m = re.match(r'^library (\w+) (' + GUID + r') (\d+)\.(\d+) (\d+)' + HELP, line)
                if m:
                    lib.name, lib.libid = m.group(1), m.group(2)
                    lib.major, lib.minor, lib.lcid = int(m.group(3)), int(m.group(4)), int(m.group(5))
                    lib.help = m.group('help') or ''
                    continue
                m = re.match(r'^enum (\w+) (' + GUID + r')' + HELP, line)
                if m:
                    current = ('enum', [])
                    lib.enums.append((m.group(1), m.group(2), m.group('help') or '', current[1]))
                    continue
                m = re.match(r'^events (\w+) (' + GUID + r')' + HELP, line)
                if m:
                    current = ('events', [])
                    lib.events.append((m.group(1), m.group(2), m.group('help') or '', current[1]))
                    continue
                m = re.match(r'^class (\w+) (' + GUID + r') (creatable|noncreatable) (\w+) (\w+)' + HELP,
                             line)
                if m:
                    lib.classes.append((m.group(1), m.group(2), m.group(3) == 'creatable', m.group(4),
                                        m.group(5), m.group('help') or ''))
                    continue
                m = re.match(r'^interface (\w+) (' + GUID + r') : (\w+)' + HELP, line)
                if m:
                    current = ('interface', [])
                    lib.interfaces.append((m.group(1), m.group(2), m.group(3), m.group('help') or '',
                                           current[1]))
                    continue
                raise TableError('%s: unknown line "%s"' % (where, line))
            if current is None:
                raise TableError('%s: member outside a definition' % where)
            body = line.strip()
            if current[0] == 'enum':
                m = re.match(r'^(\w+) = (-?\d+)$', body)
                if not m:
                    raise TableError('%s: bad enumeration value' % where)
                current[1].append((m.group(1), int(m.group(2))))
            elif current[0] == 'events':
                m = re.match(r'^(\d+) (\w+)\(([^)]*)\)' + HELP, body)
                if not m:
                    raise TableError('%s: bad event' % where)
                current[1].append((int(m.group(1)), m.group(2), split_params(m.group(3), where),
                                   m.group('help') or ''))
            else:
                m = re.match(r'^(get|put|putref|method) (\w+)\((.*?)\)(?: -> (\w+))?' + HELP, body)
                if not m:
                    raise TableError('%s: bad member' % where)
                current[1].append((m.group(1), m.group(2), split_params(m.group(3), where),
                                   m.group(4), m.group('help') or ''))
    check(lib, path)
    return lib


def check(lib, path):
    if not lib.name:
        raise TableError('%s: no library line' % path)
    known = {'IUnknown'} | {i[0] for i in lib.interfaces}
    for name, _, base, _, members in lib.interfaces:
        if base not in known:
            raise TableError('%s: %s derives from unknown %s' % (path, name, base))
        seen = set()
        for kind, member, params, result, _ in members:
            cxx = cxx_member(kind, member)
            if cxx in seen:
                raise TableError('%s: %s has %s twice' % (path, name, cxx))
            seen.add(cxx)
            try:
                for p in params:
                    cxx_type(lib, p.type)
                if result:
                    cxx_type(lib, result)
            except TableError as e:
                raise TableError('%s: %s.%s: %s' % (path, name, cxx, e))


SCALARS = {
    'long': 'int32_t',
    'double': 'double',
    'BSTR': 'BSTR',
    'VARIANT': 'VARIANT',
    'VARIANT_BOOL': 'VARIANT_BOOL',
    'DATE': 'DATE',
    'OLE_HANDLE': 'OLE_HANDLE',
    'OLE_COLOR': 'OLE_COLOR',
    'HDC': 'HDC',
    'SAFEARRAY(unsigned char)': 'SAFEARRAY*',
}
FOREIGN_INTERFACES = {'IUnknown', 'IFontDisp'}


def cxx_type(lib, t):
    if t in SCALARS:
        return SCALARS[t]
    if t in FOREIGN_INTERFACES or any(i[0] == t for i in lib.interfaces):
        return t + '*'
    if any(e[0] == t for e in lib.enums):
        return t
    raise TableError('unknown type %s' % t)


def cxx_member(kind, name):
    return name if kind == 'method' else '%s_%s' % (kind, name)


def comment(text, indent):
    """A // comment wrapped at 100 columns."""
    out, line = [], ''
    for word in text.split():
        if line and len(indent) + 3 + len(line) + 1 + len(word) > 100:
            out.append(indent + '// ' + line)
            line = word
        else:
            line = (line + ' ' + word) if line else word
    if line:
        out.append(indent + '// ' + line)
    return out


def declaration(head, args, tail):
    """A declaration on one line, or with its arguments wrapped under the first
    one when the line would pass 100 columns."""
    one = head + ', '.join(args) + tail
    if len(one) <= 100:
        return [one]
    lines, cur = [], head
    indent = ' ' * len(head)
    for i, a in enumerate(args):
        piece = a + (',' if i + 1 < len(args) else tail)
        if cur.strip() and cur != head and len(cur) + 1 + len(piece) > 100:
            lines.append(cur)
            cur = indent + piece
        else:
            cur = cur + ('' if cur == head else ' ') + piece
    lines.append(cur)
    return lines


def default_text(p):
    if p.default is None:
        return '%s is optional (left out: an empty VARIANT of VT_ERROR)' % p.name
    d = p.default
    if d == '""':
        d = 'an empty string'
    return '%s defaults to %s' % (p.name, d)


def header(lib, table_name):
    o = []
    o.append('// The public interfaces of the type library %s %d.%d: what plug-ins and other'
             % (lib.name, lib.major, lib.minor))
    o.append('// programs are compiled against.  Generated from %s by' % table_name)
    o.append('// api/sdk/generate_norv_core.py at build time; edit the table, not this file.')
    o.append('//')
    o.append('// Every interface derives from IUnknown or from the interface named as its')
    o.append('// base; its members stand in vtable order after those of its base, and every')
    o.append('// member returns an HRESULT.  A property getter is get_Name, its setters')
    o.append('// put_Name and putref_Name; the value passed back (the retval) is the last')
    o.append('// parameter `out`.  Optional parameters are ordinary parameters here (a C++')
    o.append('// caller passes every one); their defaults are noted at the member.')
    o.append('// `long` is int32_t, a string is a BSTR (char16_t*), a device context an HDC.')
    o.append('#pragma once')
    o.append('')
    o.append('#include <cstdint>')
    o.append('')
    for h in ['bstr.h', 'com_ptr.h', 'date.h', 'dispatch.h', 'guid.h', 'ole_types.h', 'safearray.h',
              'unknown.h', 'variant.h']:
        o.append('#include "platform/com/%s"' % h)
    o.append('')
    o.append('// Device contexts of the drawing layer, passed through as opaque pointers.')
    o.append('namespace gdi {')
    o.append('struct dc_object;')
    o.append('}')
    o.append('using HDC = gdi::dc_object*;')
    o.append('// The standard OLE font object of text symbols.')
    o.append('struct IFontDisp;')
    o.append('')
    o.append('namespace %s {' % lib.name)
    o.append('')
    o.append('// "%s"' % lib.help)
    o.append('constexpr GUID LIBID_%s = make_guid("%s");' % (lib.name, lib.libid))
    o.append('constexpr uint16_t LIBVERSION_MAJOR = %d;' % lib.major)
    o.append('constexpr uint16_t LIBVERSION_MINOR = %d;' % lib.minor)
    o.append('constexpr uint32_t LIBLCID = 0x%x;' % lib.lcid)
    o.append('')
    o.append('// Enumerations (32-bit signed values).')
    o.append('')
    for name, guid, help_, values in lib.enums:
        o.append('// %s%s' % (guid, (' "%s"' % help_) if help_ else ''))
        o.append('enum %s : int32_t {' % name)
        for v, n in values:
            o.append('    %s = %d,' % (v, n))
        o.append('};')
        o.append('')
    o.append('// Classes: the objects the program hands out; only a creatable class can be')
    o.append('// made by clients.')
    for name, clsid, creatable, itf, ev, help_ in lib.classes:
        text = '%s: default interface %s, events %s%s' % (
            'creatable' if creatable else 'not creatable', itf, ev,
            ('; "%s"' % help_) if help_ else '')
        o.extend(comment(text, ''))
        o.append('constexpr CLSID CLSID_%s = make_guid("%s");' % (name, clsid))
    o.append('')
    o.append('// Event interfaces: dispatch interfaces that the program calls through')
    o.append('// IDispatch::Invoke with these dispatch identifiers; no event has a result.')
    for name, iid, help_, methods in lib.events:
        o.append('')
        o.append('// %s%s' % (name, (': "%s"' % help_) if help_ else ''))
        o.append('constexpr IID DIID_%s = make_guid("%s");' % (name, iid))
        for dispid, method, params, mhelp in methods:
            args = ', '.join('%s %s' % (p.type, p.name) for p in params)
            text = '%s(%s)%s' % (method, args, (' "%s"' % mhelp) if mhelp else '')
            o.extend(comment(text, ''))
            o.append('constexpr DISPID DISPID_%s = %d;' % (method, dispid))
    o.append('')
    o.append('// Interfaces.')
    for name, *_ in lib.interfaces:
        o.append('struct %s;' % name)
    o.append('')
    emitted = {'IUnknown'}
    pending = list(lib.interfaces)
    ordered = []
    while pending:
        progress = False
        for itf in list(pending):
            if itf[2] in emitted:
                ordered.append(itf)
                emitted.add(itf[0])
                pending.remove(itf)
                progress = True
        if not progress:
            raise TableError('circle of bases among %s' % ', '.join(i[0] for i in pending))
    for name, iid, base, help_, members in ordered:
        if help_:
            o.extend(comment('"%s"' % help_, ''))
        o.append('struct %s : %s {' % (name, base))
        o.append('    static constexpr IID iid = make_guid("%s");' % iid)
        o.append('    using base = %s;' % base)
        for kind, member, params, result, mhelp in members:
            notes = []
            if mhelp:
                notes.append('"%s"' % mhelp)
            opts = [default_text(p) for p in params if p.optional]
            if opts:
                notes.append('; '.join(opts) + '.')
            if notes:
                o.extend(comment(' '.join(notes), '    '))
            args = []
            for p in params:
                args.append('%s %s' % (cxx_type(lib, p.type), p.name or 'value'))
            if result:
                args.append('%s* out' % cxx_type(lib, result))
            o.extend(declaration('    virtual HRESULT %s(' % cxx_member(kind, member), args, ') = 0;'))
        o.append('};')
        o.append('')
    for name, *_ in lib.interfaces:
        o.append('_COM_SMARTPTR_TYPEDEF(%s);' % name)
    o.append('')
    o.append('}  // namespace %s' % lib.name)
    return '\n'.join(o) + '\n'


def library_inc(lib):
    o = ['// Generated from the type library table; the entries of %s in library order.' % lib.name]
    for name, *_ in lib.events:
        o.append('{u"%s", DIID_%s, type_kind::dispatch},' % (name, name))
    for name, *_ in lib.interfaces:
        o.append('{u"%s", %s::iid, type_kind::interface},' % (name, name))
    return '\n'.join(o) + '\n'


def layout_inc(lib):
    o = ['// Generated from the type library table: the compiled layout, one macro per item.']
    for name, _, base, _, members in lib.interfaces:
        o.append('NORV_CORE_INTERFACE(%s, %s)' % (name, base))
        for kind, member, *_ in members:
            o.append('NORV_CORE_SLOT(%s, %s)' % (name, cxx_member(kind, member)))
    for name, _, _, values in lib.enums:
        o.append('NORV_CORE_ENUM(%s)' % name)
        for v, _ in values:
            o.append('NORV_CORE_ENUM_VALUE(%s, %s)' % (name, v))
    for name, _, _, methods in lib.events:
        o.append('NORV_CORE_EVENTS(%s)' % name)
        for _, method, *_ in methods:
            o.append('NORV_CORE_DISPID(%s, %s)' % (name, method))
    for name, *_ in lib.classes:
        o.append('NORV_CORE_CLASS(%s)' % name)
    return '\n'.join(o) + '\n'


def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write('usage: generate_norv_core.py TABLE OUTDIR\n')
        return 2
    table, outdir = argv[1], argv[2]
    try:
        lib = parse(table)
        files = {
            'norv_core.h': header(lib, 'api/sdk/' + os.path.basename(table)),
            'norv_core_library.inc': library_inc(lib),
            'norv_core_layout.inc': layout_inc(lib),
        }
    except TableError as e:
        sys.stderr.write('generate_norv_core: %s\n' % e)
        return 1
    target = os.path.join(outdir, 'api', 'sdk')
    os.makedirs(target, exist_ok=True)
    for name, text in files.items():
        write_if_changed(os.path.join(target, name), text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
