/* The floor for reading a result from MariaDB: a C program on libmariadb that
 * connects and signs in, runs one statement, stores the whole result as a
 * client does to read it, reads every cell's text and length, and
 * disconnects. bench/compare-sql.sh runs it beside SQLRead on the same
 * server and statement.
 *
 *   mariadb_read HOST PORT USER PASSWORD DATABASE SQL
 */
#include <mysql.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    if (argc != 7) {
        fprintf(stderr, "usage: mariadb_read HOST PORT USER PASSWORD DATABASE SQL\n");
        return 64;
    }
    MYSQL *connection = mysql_init(NULL);
    if (!mysql_real_connect(connection, argv[1], argv[3], argv[4], argv[5], (unsigned)atoi(argv[2]), NULL, 0)) {
        fprintf(stderr, "mariadb_read: %s\n", mysql_error(connection));
        return 1;
    }
    if (mysql_query(connection, argv[6]) != 0) {
        fprintf(stderr, "mariadb_read: %s\n", mysql_error(connection));
        return 1;
    }
    MYSQL_RES *result = mysql_store_result(connection);
    if (!result) {
        fprintf(stderr, "mariadb_read: %s\n", mysql_error(connection));
        return 1;
    }
    const unsigned columns = mysql_num_fields(result);
    unsigned long long rows = 0, bytes = 0, absent = 0;
    MYSQL_ROW row;
    while ((row = mysql_fetch_row(result))) {
        const unsigned long *lengths = mysql_fetch_lengths(result);
        for (unsigned c = 0; c < columns; ++c) {
            if (!row[c]) {
                ++absent;
                continue;
            }
            bytes += lengths[c] + (unsigned char)row[c][0];
        }
        ++rows;
    }
    printf("%llu rows, %llu bytes, %llu absent\n", rows, bytes, absent);
    mysql_free_result(result);
    mysql_close(connection);
    return 0;
}
