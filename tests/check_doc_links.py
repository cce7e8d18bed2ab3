#!/usr/bin/env python3
"""Every relative link of README.md and docs/*.md must lead to a file or
folder of the source tree, and a link with a #fragment into a Markdown file
to one of that file's headings (as the forge names their anchors).

    tests/check_doc_links.py [SOURCE_DIR]

Links inside code (fenced or indented blocks, `spans`) are text, not links:
job-name patterns such as `%j[_%p](%c).tif` read like one. Links with a
scheme (https:, mailto:) are not looked at. Exit status 1 lists every broken
link with its file and line.
"""
import os
import re
import sys
import unicodedata

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)[ \t]*#*[ \t]*$")
# [text](target) and ![alt](target); the text may hold one level of brackets.
INLINE = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>]*>|[^)\s]+)(?:\s+(?:\"[^\"]*\"|'[^']*'))?\s*\)")
REFERENCE_LINE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)", re.MULTILINE)
HTML_ANCHOR = re.compile(r"<a\s+(?:name|id)=\"([^\"]+)\"", re.IGNORECASE)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def strip_code_spans(line):
    """The line with every `code span` blanked (a run of n backticks closes
    only at the next run of exactly n)."""
    out = []
    i = 0
    while i < len(line):
        if line[i] == "`":
            j = i
            while j < len(line) and line[j] == "`":
                j += 1
            run = line[i:j]
            close = re.compile(r"(?<!`)" + run + r"(?!`)")
            m = close.search(line, j)
            if m:
                out.append(" " * (m.end() - i))
                i = m.end()
                continue
            out.append(run)
            i = j
            continue
        out.append(line[i])
        i += 1
    return "".join(out)


def prose_blocks(text):
    """(first line number, text) for each paragraph outside code blocks, its
    lines joined so that a link broken over two lines is still one, with
    code spans blanked; code blocks are fenced, or indented by four spaces
    after a blank line."""
    fence = None
    previous_blank = True
    in_indented = False
    block, first = [], 0

    def flush():
        nonlocal block
        if block:
            yield first, strip_code_spans("\n".join(block))
        block = []

    for number, line in enumerate(text.split("\n"), 1):
        if fence:
            m = FENCE.match(line)
            if m and m.group(1)[0] == fence[0] and len(m.group(1)) >= len(fence):
                fence = None
            previous_blank = False
            continue
        m = FENCE.match(line)
        if m:
            yield from flush()
            fence = m.group(1)
            continue
        blank = line.strip() == ""
        indented = line.startswith("    ") or line.startswith("\t")
        if indented and (previous_blank or in_indented):
            in_indented = True
            previous_blank = False
            continue
        if not blank:
            in_indented = False
        previous_blank = blank
        if blank or HEADING.match(line):
            yield from flush()
            if not blank:
                yield number, strip_code_spans(line)
            continue
        if not block:
            first = number
        block.append(line)
    yield from flush()


def slug(heading):
    """The anchor the forge gives a heading: its text without markup, lower
    case, punctuation dropped, spaces made hyphens."""
    text = re.sub(r"`([^`]*)`", r"\1", heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"<[^>]+>", "", text)
    text = text.replace("*", "").replace("__", "")
    text = text.strip().lower()
    kept = []
    for ch in text:
        if ch in " -_" or unicodedata.category(ch)[0] in "LNM":
            kept.append(ch)
    return "".join(kept).replace(" ", "-")


def anchors(text):
    found = set()
    seen = {}
    fence = None
    for line in text.split("\n"):
        m = FENCE.match(line)
        if fence:
            if m and m.group(1)[0] == fence[0] and len(m.group(1)) >= len(fence):
                fence = None
            continue
        if m:
            fence = m.group(1)
            continue
        for a in HTML_ANCHOR.findall(line):
            found.add(a)
        h = HEADING.match(line)
        if not h:
            continue
        base = slug(h.group(2))
        n = seen.get(base, 0)
        seen[base] = n + 1
        found.add(base if n == 0 else f"{base}-{n}")
    return found


def main():
    root = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else
                            os.path.join(os.path.dirname(__file__), ".."))
    files = [os.path.join(root, "README.md")]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        files += sorted(os.path.join(docs, f) for f in os.listdir(docs) if f.endswith(".md"))
    missing = [f for f in files if not os.path.isfile(f)]
    if missing:
        print(f"not found: {', '.join(missing)}", file=sys.stderr)
        return 1

    texts = {}

    def text_of(path):
        if path not in texts:
            with open(path, encoding="utf-8") as f:
                texts[path] = f.read()
        return texts[path]

    broken = []
    checked = 0
    for path in files:
        here = os.path.dirname(path)
        for first, block in prose_blocks(text_of(path)):
            targets = [(m.start(), m.group(1)) for m in INLINE.finditer(block)]
            targets += [(m.start(), m.group(1)) for m in REFERENCE_LINE.finditer(block)]
            for offset, target in targets:
                number = first + block.count("\n", 0, offset)
                target = target.strip("<>")
                if SCHEME.match(target) or target.startswith("//"):
                    continue
                checked += 1
                where = f"{os.path.relpath(path, root)}:{number}: {target}"
                file_part, _, fragment = target.partition("#")
                dest = os.path.realpath(os.path.join(here, file_part)) if file_part else path
                if dest != root and not dest.startswith(root + os.sep):
                    broken.append(f"{where}: leads outside the source tree")
                    continue
                if not os.path.exists(dest):
                    broken.append(f"{where}: no such file")
                    continue
                if fragment and dest.endswith(".md"):
                    if fragment.lower() not in anchors(text_of(dest)):
                        broken.append(f"{where}: no heading '#{fragment}' in {os.path.relpath(dest, root)}")
    for b in broken:
        print(b, file=sys.stderr)
    if broken:
        return 1
    print(f"{checked} relative links in {len(files)} documents resolve")
    return 0


if __name__ == "__main__":
    sys.exit(main())
