# quenlark_lazy_library(<target> <soname> <function>...): <target> defines the
# named functions of a shared library itself, each a jump through a table. The
# first call of any of them loads the library (dlopen) and fills the table
# (app/LazyLibrary.cpp), so a process that never calls them never loads the
# library nor what it depends on: a command of the command line starts without
# libcurl, OpenSSL or the keyring's GLib stack. The library then need not be
# linked; a function missing from the list links it again as before (the
# start-up benchmark counts the shared objects). x86-64 only; elsewhere the
# libraries are linked as usual.
function(quenlark_lazy_library target soname)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${soname}" id)
  list(LENGTH ARGN count)
  set(stubs "")
  set(slots "")
  set(names "")
  set(strings "")
  set(i 0)
  foreach(symbol IN LISTS ARGN)
    string(APPEND stubs
      "  .globl ${symbol}\n  .type ${symbol}, @function\n${symbol}:\n"
      "  jmp *lazy_${id}_table+${i}*8(%rip)\n"
      ".Lslow_${i}:\n  push $${i}\n  jmp .Lresolve\n")
    string(APPEND slots "  .quad .Lslow_${i}\n")
    string(APPEND names "  .quad .Lname_${i}\n")
    string(APPEND strings ".Lname_${i}: .asciz \"${symbol}\"\n")
    math(EXPR i "${i} + 1")
  endforeach()
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/lazy_${id}.S")
  file(WRITE "${asm}.in"
"/* Made by quenlark_lazy_library() for ${soname}. */
  .text
${stubs}
/* The index is on the stack above the caller's return address. Saves every
   argument register, fills the table, restores them and jumps on. */
.Lresolve:
  push %rdi
  push %rsi
  push %rdx
  push %rcx
  push %r8
  push %r9
  push %rax
  sub $136, %rsp
  movdqu %xmm0, 0(%rsp)
  movdqu %xmm1, 16(%rsp)
  movdqu %xmm2, 32(%rsp)
  movdqu %xmm3, 48(%rsp)
  movdqu %xmm4, 64(%rsp)
  movdqu %xmm5, 80(%rsp)
  movdqu %xmm6, 96(%rsp)
  movdqu %xmm7, 112(%rsp)
  lea .Lsoname(%rip), %rdi
  lea .Lnames(%rip), %rsi
  lea lazy_${id}_table(%rip), %rdx
  mov $${count}, %ecx
  call quenlark_lazy_resolve@PLT
  movdqu 0(%rsp), %xmm0
  movdqu 16(%rsp), %xmm1
  movdqu 32(%rsp), %xmm2
  movdqu 48(%rsp), %xmm3
  movdqu 64(%rsp), %xmm4
  movdqu 80(%rsp), %xmm5
  movdqu 96(%rsp), %xmm6
  movdqu 112(%rsp), %xmm7
  add $136, %rsp
  pop %rax
  pop %r9
  pop %r8
  pop %rcx
  pop %rdx
  pop %rsi
  pop %rdi
  pop %r11
  lea lazy_${id}_table(%rip), %r10
  jmp *(%r10,%r11,8)

  .data
  .balign 8
lazy_${id}_table:
${slots}
  .section .data.rel.ro
  .balign 8
.Lnames:
${names}
  .section .rodata
.Lsoname: .asciz \"${soname}\"
${strings}
  .section .note.GNU-stack,\"\",@progbits
")
  configure_file("${asm}.in" "${asm}" COPYONLY)
  target_sources(${target} PRIVATE "${asm}")
endfunction()
