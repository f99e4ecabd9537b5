#pragma once

// Every statement the station issues on the local database, in one place. Values are always bound
// ("?" positionally, ":pn"/":pv" by name), never pasted into the text. The blanks inside some
// statements are part of their text.
namespace records::sql {

// Creation of a new database file, run in the order of openLocalDatabase(); the tables exist only in
// files created that way, so the statements carry no existence clause.
inline constexpr char CreateUsers[] =
    "create table USERS (id int primary key, name varchar(20), password varchar(50), permission varchar(10))";
inline constexpr char CreateCaliParameter[] =
    "create table CaliParameter (paraname varchar(30) primary key, paravalue varchar(40) )";
inline constexpr char CreateMeasure[] =
    "create table MEASURE (id varchar(20) primary key, carnumber varchar(20), carstyle varchar(30),length "
    "double, "
    "width double, height double, vehicleId varchar(20), time varchar(20),worker varchar(20),  department "
    "varchar(3), linecode varchar(20), path varchar(100), isupload varchar(10), length_man double, width_man "
    "double, height_man double,CapImg1 varchar(100),CapImg2 varchar(100),Leftfenderheight double, "
    "Rightfenderheight double,Leftfenderheight_man double, Rightfenderheight_man double,CargoBoxLength "
    "double,CargoBoxWidth double,CargoBoxLength_man double,CargoBoxWidth_man double,CapImg3 "
    "varchar(100),CapImg4 varchar(100), IsNewVehicle bool ,hpzl char(2),zbzl_man int,zbzl int,AxisDis1_man "
    "int,AxisDis1 int,AxisDis2_man int,AxisDis2 int,AxisDis3_man int,AxisDis3 int,AxisDis4_man int,AxisDis4 "
    "int,CheckNo int)";
inline constexpr char CreateMeasureQb[] =
    "create table MEASURE_QB (id varchar(20) primary key, carnumber varchar(20), carstyle varchar(30),length "
    "double, width double, height double, vehicleId varchar(20), time varchar(20),worker varchar(20),  "
    "department varchar(30), linecode varchar(20), path varchar(100), isupload varchar(10), length_man "
    "double, "
    "width_man double, height_man double)";
inline constexpr char CreateSetting[] =
    "create table SETTING (id varchar(20) primary key, dept varchar(2), linecode varchar(2), updatetime "
    "varchar(20))";

// Operator accounts: login and change of user; users page.
inline constexpr char SelectUserByName[] = "SELECT * FROM USERS WHERE name = ? ";
inline constexpr char SelectUserById[] = "SELECT * FROM USERS WHERE id = ? ";
inline constexpr char InsertUser[] = "insert into USERS values(?, ?, ?, ?)";
inline constexpr char DeleteUser[] = "delete from USERS where id = ?";
inline constexpr char UpdateUser[] = "update USERS set name = ?, password = ?, permission = ? where id = ?";

// The station row; every statement addresses the row kSettingRowId.
inline constexpr char kSettingRowId[] = "2014";
inline constexpr char InsertSetting[] = "insert into SETTING values(?, ?, ?, ?)";
inline constexpr char SelectSettingById[] = "select * from SETTING where id = ?";
inline constexpr char UpdateSetting[] =
    "update SETTING set dept = ? , linecode = ? , updatetime = ? where id = '2014'";
inline constexpr char SelectSetting[] = "select * from SETTING";

// Measurements: save step (duplicate check, replacement, insert of the 41 columns).
inline constexpr char SelectMeasureById[] = "select * from MEASURE where id = ?";
inline constexpr char DeleteMeasureById[] = "delete from MEASURE where id = ?";
inline constexpr char InsertMeasure[] = "insert into MEASURE values(?, ?, ?, ?, ?,  ?, ?, ?, ?, ?,   ?, ?, "
                                        "?, ?, ?,   ?, ?, ?, ?, ? ,  ?, ?, ?, ?, ?,  "
                                        "?, ?, ?, ?, ?,  ?, ?, ?, ?, ?,  ?, ?, ?, ?, ?,  ? )";
inline constexpr int kMeasureColumns = 41;
// The serial numbers of one day (bound: "%" + "yyyyMMdd" + "____"), for the start-up's daily counter.
inline constexpr char SelectMeasureIdsLike[] = "select id from MEASURE where id like ?";

// Record browsing by serial number (compared as text).
inline constexpr char BrowseById[] = "select * from measure where id  = ?";
inline constexpr char BrowseNewest[] = "select * from measure where id  = (select max(id) from measure)";
inline constexpr char BrowseOldest[] = "select * from measure where id  = (select min(id) from measure)";
inline constexpr char BrowsePrevious[] =
    "select * from measure where id  = (select max(id) from measure where id < ?  )";
inline constexpr char BrowseNext[] =
    "select * from measure where id  = (select min(id) from measure where id > ?  )";

// Record query: plate and VIN contain the filter texts (the operator may use the wildcards of "like"),
// the save time lies between two texts. Times are stored as "yyyy-MMdd hh:mm", so "… 00:00" and
// "… 24:00" of two days select both days whole. No order: rows come as the table holds them.
inline constexpr char QueryMeasure[] =
    "select * from MEASURE where \"CARNUMBER\" like ? and \"VEHICLEID\" like ? "
    "and \"TIME\">=? and \"TIME\"<=?";
// Keeps the query on a day range from reading the whole table; older programs ignore the index.
inline constexpr char CreateMeasureTimeIndex[] = "create index if not exists MEASURE_TIME on MEASURE (time)";
// A query that must read the whole table (a plate over a year) reads the file mapped, not copied page by
// page; 256 MiB of address space, for this connection only.
inline constexpr char MapDatabaseFile[] = "pragma mmap_size = 268435456";

// The name/value table behind getParameterDB and setParameterDB.
inline constexpr char SelectParameter[] = "SELECT * FROM  \"CaliParameter\" WHERE \"paraname\" = :pn ;";
inline constexpr char UpdateParameter[] =
    "update  \"CaliParameter\" set \"paravalue\" = :pv where \"paraname\" = :pn;";
inline constexpr char InsertParameter[] = "insert into  \"CaliParameter\" values(:pn,:pv)";

} // namespace records::sql
