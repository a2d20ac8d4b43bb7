meta:
  id: flashfs_image
  title: Olvane flash file-system area image
  file-extension: img
  license: MIT
  ks-version: 0.10
  endian: le
doc: |
  A raw image of an Olvane device's flash file-system area, as flashfs reads
  it: byte 0 is the master block (4096 bytes), which holds the directory and
  the sector table (FAT); the sectors 1, 2, ... follow, 4096 bytes each, as
  many as the image holds whole. An image of the master block alone is
  valid; bytes past the last whole sector are kept in `partial_sector`.

  Every multi-byte field is unsigned and little-endian. Values read from the
  image are numbers, not indices: a first sector or a FAT value names a
  sector only when it is below 496, and a chain may loop, so walk one with a
  bound (flashfs stops at the first sector it has been through already).

  The area's range (fsStart, fsEnd) is not in the image: it comes from the
  device, or from flashfs's --fs-start and --fs-end (by default the image's
  length, or 496 sectors for an image of the master block alone).
doc-ref: docs/format.md, the same layout drawn byte by byte
seq:
  - id: master_block
    type: master_block
    size: 4096
    doc: Sector 0.
  - id: sectors
    size: 4096
    repeat: expr
    repeat-expr: sector_count
    doc: |
      Sectors 1, 2, ...: `sectors[k]` is sector k + 1. Only sectors 1..495
      are described by the FAT; any past them belong to no file.
  - id: partial_sector
    size-eos: true
    doc: |
      What follows the last whole sector, shorter than a sector: the start
      of the next one. flashfs cat gives a file's sector there as these
      bytes and 0xFF for the rest.
instances:
  sector_count:
    value: (_io.size - 4096) / 4096
    doc: Whole sectors after the master block.
types:
  master_block:
    doc: The first 4096-byte sector of the area.
    seq:
      - id: header
        size: 32
        doc: Not read by the viewer or flashfs.
      - id: entries
        type: dir_entry
        size: 32
        repeat: expr
        repeat-expr: 96
        doc: The directory; entry j begins at byte 32 + 32 * j.
      - id: fat
        type: fat_entry(_index)
        repeat: expr
        repeat-expr: 496
        doc: |
          The sector table, FAT[i] at byte 3104 + 2 * i: what sector i holds,
          or which sector follows it on its file's chain.
  dir_entry:
    doc: |
      One directory entry, 32 bytes. Byte 0 tells whether it is in use; an
      entry not in use may still hold the rest of a former file's name and
      its first sector.
    seq:
      - id: name
        size: 26
        terminator: 0
        doc: |
          The name's bytes as stored (Shift-JIS on the device, taken as it
          stands, not converted): up to the first 0x00 byte, or all 26
          bytes when there is none. For an entry not in use byte 0 is only
          the mark: see `remains_name`.
      - id: first_sector
        type: u2
        doc: |
          The first sector of the file's chain; FAT_END (0xEEEE) for a file
          without sectors. A value of 496 or more other than FAT_END names no
          sector.
      - id: unused
        size: 4
        doc: Bytes 28-31, not read.
    instances:
      mark:
        pos: 0
        type: u1
        doc: Byte 0. 0x00 (deleted) or 0xFF (erased) means not in use.
      raw:
        pos: 0
        size: 32
        doc: The entry's 32 bytes.
      is_live:
        value: mark != 0x00 and mark != 0xff
        doc: In use, and listed by the viewer and `flashfs ls`.
      is_blank:
        value: not is_live and (raw.min == 0xff or raw.max == 0x00)
        doc: Not in use and holding nothing, every byte 0xFF or every byte 0x00.
      use:
        value: |
          is_live ? entry_use::live :
          is_blank ? entry_use::blank :
          mark == 0x00 ? entry_use::deleted : entry_use::erased
        doc: What the entry is used for, as `flashfs ls --all` says.
      remains_name:
        pos: 1
        size: 25
        terminator: 0
        doc: |
          For an entry not in use: the rest of the former name, bytes 1 up
          to the first 0x00, at most to byte 25. Byte 0 only marks the entry
          unused, so the name's first byte is lost.
      is_empty_file:
        value: first_sector == 0xeeee
        doc: A file without sectors (when live).
      first_sector_valid:
        value: first_sector < 496
        doc: "`first_sector` names a sector of the FAT."
  fat_entry:
    doc: One 16-bit FAT value.
    params:
      - id: sector
        type: u2
        doc: The sector this value describes (0..495).
    seq:
      - id: value
        type: u2
        doc: 0..495 links to that sector; the four markers; anything else names no sector.
    instances:
      marker:
        value: value
        enum: fat_marker
        doc: The value as a marker; meaningful only when `is_marker`.
      is_marker:
        value: |
          value == 0xcccc or value == 0xdddd or value == 0xeeee or value == 0xffff
        doc: One of the four values of `fat_marker`.
      is_link:
        value: value < 496
        doc: The value is the next sector on a chain.
      kind:
        value: |
          is_link ? fat_value_kind::link :
          value == 0xcccc ? fat_value_kind::system :
          value == 0xdddd ? fat_value_kind::invalid :
          value == 0xeeee ? fat_value_kind::end :
          value == 0xffff ? fat_value_kind::free : fat_value_kind::no_sector
        doc: What the value is; `no_sector` for 496 and up that is no marker.
enums:
  fat_marker:
    0xcccc:
      id: system
      doc: |
        FAT_SYSTEM, a system sector (on no chain, the map shows it as
        system). A sound block holds it in FAT[0], the master block's own.
    0xdddd:
      id: invalid
      doc: FAT_INVALID, an invalid sector (on no chain, the map shows it as invalid).
    0xeeee:
      id: end
      doc: FAT_END, the last sector of a chain; as a first sector, no sectors.
    0xffff:
      id: free
      doc: FAT_FREE, a free sector; erased flash reads as it.
  fat_value_kind:
    0: link
    1: system
    2: invalid
    3: end
    4: free
    5: no_sector
  entry_use:
    0:
      id: live
      doc: Byte 0 is neither 0x00 nor 0xFF.
    1:
      id: deleted
      doc: Byte 0 is 0x00 and the rest still holds something.
    2:
      id: erased
      doc: Byte 0 is 0xFF and the rest still holds something.
    3:
      id: blank
      doc: Every byte 0x00, or every byte 0xFF.
