# The deb-src lines derived from a system's apt sources and its release, on fixture files written
# below WORK_DIR: one-line entries with and without options, deb822 stanzas with several suites,
# disabled stanzas, both forms together, and the release read from os-release.
#   cmake -DHELPER=cmake/debian-source-lines.cmake -DWORK_DIR=<dir> -P debian_source_lines_test.cmake
cmake_minimum_required(VERSION 3.20)
include(${HELPER})

# check(NAME case CODENAME release EXPECT line... FILES name content [name content...])
function(check)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;CODENAME" "EXPECT;FILES")
  set(directory ${WORK_DIR}/${arg_NAME})
  file(REMOVE_RECURSE ${directory})
  set(files "")
  list(LENGTH arg_FILES count)
  math(EXPR last "${count} - 1")
  foreach(name_index RANGE 0 ${last} 2)
    math(EXPR content_index "${name_index} + 1")
    list(GET arg_FILES ${name_index} name)
    list(GET arg_FILES ${content_index} content)
    file(WRITE ${directory}/${name} "${content}")
    list(APPEND files ${directory}/${name})
  endforeach()
  debian_source_lines(actual "${arg_CODENAME}" ${files})
  if(NOT "${actual}" STREQUAL "${arg_EXPECT}")
    string(REPLACE ";" "\n    " shown_actual "${actual}")
    string(REPLACE ";" "\n    " shown_expected "${arg_EXPECT}")
    message(SEND_ERROR "${arg_NAME}: expected\n    ${shown_expected}\n  got\n    ${shown_actual}")
  endif()
endfunction()

set(keyring /usr/share/keyrings/debian-archive-keyring.gpg)

# What debootstrap writes: an entry without options.
check(NAME one-line-plain CODENAME bookworm
  EXPECT "deb-src http://deb.debian.org/debian bookworm main"
  FILES sources.list [=[deb http://deb.debian.org/debian bookworm main
]=])

check(NAME one-line-options CODENAME bookworm
  EXPECT "deb-src [arch=amd64 signed-by=${keyring}] http://deb.debian.org/debian bookworm-updates main"
         "deb-src [ trusted=yes ] http://mirror.example/debian bookworm main"
  FILES sources.list "deb [arch=amd64 signed-by=${keyring}] http://deb.debian.org/debian bookworm-updates main contrib
  deb	[ trusted=yes ]	http://mirror.example/debian	bookworm	non-free main
")

# Comments, source entries, other releases, suites of other names and entries without main give
# nothing; a trailing comment does not hide main.
check(NAME one-line-skipped CODENAME bookworm
  EXPECT "deb-src http://security.debian.org/debian-security bookworm-security main"
  FILES sources.list [=[
# deb http://deb.debian.org/debian bookworm main
#deb http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bullseye main
deb http://deb.debian.org/debian bookworm-backports main
deb https://packages.cloud.google.com/apt cloud-sdk-bookworm main
deb http://deb.debian.org/debian bookworm contrib non-free
deb http://deb.debian.org/debian bookworm mainline
deb http://security.debian.org/debian-security bookworm-security main # security
]=])

# The system's release decides, not a fixed name.
check(NAME one-line-other-release CODENAME trixie
  EXPECT "deb-src http://deb.debian.org/debian trixie-updates main"
  FILES sources.list [=[deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian trixie-updates main
]=])

# What a Debian 12 installer writes: two stanzas, several suites, a comment inside a stanza.
check(NAME deb822-suites CODENAME bookworm
  EXPECT "deb-src [signed-by=${keyring}] http://deb.debian.org/debian bookworm main"
         "deb-src [signed-by=${keyring}] http://deb.debian.org/debian bookworm-updates main"
         "deb-src [signed-by=${keyring}] http://deb.debian.org/debian-security bookworm-security main"
  FILES debian.sources "Types: deb
# http://snapshot.debian.org/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: ${keyring}

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: ${keyring}
")

# Disabled stanzas and source-only ones give nothing; field names in any case; several URIs; an
# embedded key cannot go on a one-line entry; the last stanza needs no blank line after it.
check(NAME deb822-disabled CODENAME bookworm
  EXPECT "deb-src http://one.example/debian bookworm main"
         "deb-src http://two.example/debian bookworm main"
  FILES mirrors.sources [=[Types: deb
URIs: http://disabled.example/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb
URIs: http://disabled-too.example/debian
Suites: bookworm
Components: main
enabled: No

Types: deb-src
URIs: http://sources-only.example/debian
Suites: bookworm
Components: main

types: deb deb-src
uris: http://one.example/debian
 http://two.example/debian
suites: bookworm
components: contrib main
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NdOOHwPIJlgPu6JDcKw/NZJPR8lsD3K87ZM18gzyQZJD+w
 -----END PGP PUBLIC KEY BLOCK-----

Types: deb
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Enabled: yes]=])

# Both forms together, in the order given; a line both give appears once.
check(NAME both-forms CODENAME bookworm
  EXPECT "deb-src http://deb.debian.org/debian bookworm main"
         "deb-src http://deb.debian.org/debian bookworm-updates main"
  FILES sources.list [=[deb http://deb.debian.org/debian bookworm main
]=]
        debian.sources [=[Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
]=])

# No release, or sources without any archive of it: nothing to fetch from.
check(NAME nothing CODENAME ""
  EXPECT ""
  FILES sources.list [=[deb http://deb.debian.org/debian bookworm main
]=])

# The release as os-release gives it, quoted or not.
foreach(row "bookworm|VERSION_CODENAME=bookworm\n" "trixie|ID=debian\nVERSION_CODENAME=\"trixie\"\n"
            "|PRETTY_NAME=\"Debian GNU/Linux trixie/sid\"\n")
  string(FIND "${row}" "|" split)
  string(SUBSTRING "${row}" 0 ${split} expected)
  math(EXPR content_start "${split} + 1")
  string(SUBSTRING "${row}" ${content_start} -1 content)
  file(WRITE ${WORK_DIR}/os-release "${content}")
  os_release_codename(codename ${WORK_DIR}/os-release)
  if(NOT codename STREQUAL expected)
    message(SEND_ERROR "os-release ${content}: expected \"${expected}\", got \"${codename}\"")
  endif()
endforeach()
os_release_codename(codename ${WORK_DIR}/no-such-os-release)
if(NOT codename STREQUAL "")
  message(SEND_ERROR "a missing os-release gave \"${codename}\"")
endif()
