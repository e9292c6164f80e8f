/* The command execution service: a one-shot server, zt_system_exec, runs one
 * program for a client and returns its exit code and output over the abstract
 * Unix-domain socket "system_exec_process". This header is the unit that
 * other programs of the device link: the message packers and parsers, the
 * process-execution core with its wrappers, and the client call.
 *
 * Results are 0 for success and -1 for failure unless a function says
 * otherwise. No function prints except the client call's semaphore lines. */
#ifndef ZTSYSTEMEXEC_H
#define ZTSYSTEMEXEC_H

#include <stdarg.h>
#include <stdint.h>

typedef int32_t INT4;
typedef uint32_t UINT4;
typedef char CHR1;
typedef unsigned char BOOL1;

#define ZT_SYSTEM_EXEC_NAME "zt_system_exec"
#define ZT_SYSTEM_EXEC_SOCKET_NAME "system_exec_process"
/* Every message travels with its NUL and is received into this many bytes. */
#define ZT_SYSTEM_EXEC_MSG_LEN 1024
/* The packer takes up to 30 arguments; the server's table has 30 entries,
 * one of which stays empty behind the last argument, so 29 reach a program. */
#define ZT_SYSTEM_EXEC_MAX_PACK_ARGS 30
#define ZT_SYSTEM_EXEC_ARGV_LEN 30

#ifdef __cplusplus
extern "C" {
#endif

/* Exec request: CR, input, TAB, "T" or "F", TAB, path, TAB, each argument
 * followed by TAB, LF. The arguments come from ArgList, texts ended by a null
 * pointer. The whole buffer of u4BufLen bytes is cleared first; the request is
 * always NUL-terminated on success. -1: no path or buffer, u4BufLen < 2, more
 * than 30 arguments, or the request with its NUL does not fit u4BufLen (the
 * buffer then holds a partial request). */
INT4 Zt_System_Pack_Client_Exec_Message(const CHR1 *pu1Input, BOOL1 bOutput,
                                        const CHR1 *pu1Path, va_list ArgList,
                                        UINT4 u4BufLen, CHR1 *pu1Msg);

/* Cuts a received request in place (each field-ending TAB becomes NUL); the
 * results point into pu1Msg. *ppu1Input is left alone when there is no input.
 * At most u4ArgvLen - 1 arguments are taken so that the table stays
 * null-terminated. -1: a missing argument, u4ArgvLen 0, or not a well-formed
 * request with at least one argument (results may be partly stored). */
INT4 Zt_System_Parse_Client_Exec_Message(CHR1 *pu1Msg, CHR1 **ppu1Input,
                                         BOOL1 *pbOutput, CHR1 **ppu1Path,
                                         UINT4 u4ArgvLen, CHR1 **papu1Argv);

/* Exec reply: CR, i4Ret as "%d", TAB, output, TAB, LF, always NUL-terminated
 * on success. -1: no buffer, u4BufLen < 2, or the reply with its NUL does not
 * fit u4BufLen. */
INT4 Zt_System_Pack_Server_Exec_Result_Message(INT4 i4Ret,
                                               const CHR1 *pu1Output,
                                               UINT4 u4BufLen,
                                               CHR1 *pu1ResultStr);

/* Cuts a received reply in place; *ppu1Output points into pu1Msg. -1: not a
 * well-formed reply; the return code and output may already be stored when
 * only the closing LF is missing. */
INT4 Zt_System_Parse_Server_Exec_Result_Message(CHR1 *pu1Msg, INT4 *pi4RetVal,
                                                CHR1 **ppu1Output);

/* Runs pu1Path directly (execv, no shell) with papu1Argv, which ends with a
 * null entry. pu1Input, when given, is the program's whole standard input;
 * otherwise it inherits the caller's. With pu1Output the program's standard
 * output and error are read in 63-byte pieces and kept while their total
 * stays below u4OutputLen, then delivered NUL-terminated; without it they go
 * to /dev/null. Result: the exit code 0..255, 255 when the program cannot be
 * started after the fork, -1 when it is not executable, pipe or fork fails,
 * or it was ended by a signal (pu1Output is then left as it was). */
INT4 Zt_System_Exec_Process_Proto(const CHR1 *pu1Input, UINT4 u4OutputLen,
                                  CHR1 *pu1Output, const CHR1 *pu1Path,
                                  CHR1 *const *papu1Argv);
/* No input, output to /dev/null. */
INT4 Zt_System_Exec_Process(const CHR1 *pu1Path, CHR1 *const *papu1Argv);
/* pu1Input on the standard input, output to /dev/null. */
INT4 Zt_System_Exec_Process_Write(const CHR1 *pu1Input, const CHR1 *pu1Path,
                                  CHR1 *const *papu1Argv);
/* No input, output kept in pu1Output (u4OutputLen > 0). */
INT4 Zt_System_Exec_Process_Read(UINT4 u4OutputLen, CHR1 *pu1Output,
                                 const CHR1 *pu1Path, CHR1 *const *papu1Argv);

/* Ends every running zt_system_exec through the shell; the shell's status,
 * 0 when a server was found and signalled. */
INT4 Zt_System_Kill_Exec_Process_Server(void);
/* Ends any running server and starts a fresh one from /bin in the
 * background; 0 on success. */
INT4 Zt_System_Open_Exec_Process_Server(void);

/* Has the server run pu1Path with the arguments that follow (argument 0
 * first, ended by a null pointer; at most 29 reach the program). pu1Input is
 * the program's standard input or none; pu1Output, when given, receives the
 * program's output and must hold it with its NUL in u4BufLen bytes.
 * Result: the program's exit code, or -1 when the server cannot run it;
 * 1 when the call failed (a program exit code of 1 looks the same); -1 when
 * the call's semaphore cannot be created, taken or released. Calls from the
 * threads of one process run one after the other; calls from different
 * processes take turns on the abstract socket name "zt_system_exec.turn".
 * A turn held by the caller's own user or root is waited for up to a
 * minute; one held by another user is not waited for. A call that goes on
 * without its turn ends no server by name, so it cannot end the server of
 * another call. A request that reached no server (another connection took
 * the new server first) is sent again to a fresh server, once with the turn
 * and up to four times without it; a request that did reach one is never
 * sent twice. */
INT4 Zt_System_Client_Exec_Process(const CHR1 *pu1Input, UINT4 u4BufLen,
                                   CHR1 *pu1Output, const CHR1 *pu1Path, ...);

#ifdef __cplusplus
}
#endif

#endif
