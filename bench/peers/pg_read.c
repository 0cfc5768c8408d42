/* The floor for reading a result from PostgreSQL: a C program on libpq that
 * connects and signs in, runs one statement, reads every cell's text and
 * length, and disconnects. bench/compare-sql.sh runs it beside SQLRead on the
 * same server and statement.
 *
 *   pg_read CONNINFO SQL      prints the rows and the bytes of text read
 */
#include <libpq-fe.h>
#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: pg_read CONNINFO SQL\n");
        return 64;
    }
    PGconn *connection = PQconnectdb(argv[1]);
    if (PQstatus(connection) != CONNECTION_OK) {
        fprintf(stderr, "pg_read: %s", PQerrorMessage(connection));
        return 1;
    }
    PGresult *result = PQexec(connection, argv[2]);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        fprintf(stderr, "pg_read: %s", PQerrorMessage(connection));
        return 1;
    }
    const int rows = PQntuples(result), columns = PQnfields(result);
    unsigned long long bytes = 0, absent = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result, r, c)) {
                ++absent;
                continue;
            }
            const char *text = PQgetvalue(result, r, c);
            bytes += (unsigned long long)PQgetlength(result, r, c) + (unsigned char)text[0];
        }
    }
    printf("%d rows, %llu bytes, %llu absent\n", rows, bytes, absent);
    PQclear(result);
    PQfinish(connection);
    return 0;
}
