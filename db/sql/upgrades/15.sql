ALTER TABLE configuraciones ADD COLUMN velmoro_server varchar(50) DEFAULT NULL;
ALTER TABLE configuraciones ADD COLUMN velmoro_database varchar(50) DEFAULT NULL;
ALTER TABLE configuraciones ADD COLUMN velmoro_port int(11) DEFAULT 3306;
ALTER TABLE configuraciones ADD COLUMN velmoro_user varchar(50) DEFAULT NULL;
ALTER TABLE configuraciones ADD COLUMN velmoro_velmoro_password varchar(50) DEFAULT NULL;
